// Prints strerror's text for each errno number given, one a line. It is
// linked exactly as bytelist is, so the tests expect the texts of the C
// library that bytelist really uses.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++)
		(void)printf("%s\n", strerror(static_cast<int>(strtol(argv[i], nullptr, 10))));
	return fclose(stdout) == 0 ? 0 : 1;
}
