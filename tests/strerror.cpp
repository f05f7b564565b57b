// Prints strerror's text for each errno name given (ENOENT, EIO, ...), one a
// line. It is linked exactly as bytelist is, so the tests expect the texts of
// the C library that bytelist really uses. It takes names, not numbers: the
// numbers are the target's, and differ between architectures (ELOOP is 40
// on x86-64, 90 on MIPS).
#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

struct Name {
	const char *name;
	int number;
};

const Name names[] = {
	{"EACCES", EACCES}, {"EAGAIN", EAGAIN}, {"EBADF", EBADF},   {"EDQUOT", EDQUOT},
	{"EFAULT", EFAULT}, {"EFBIG", EFBIG},   {"EIO", EIO},       {"EISDIR", EISDIR},
	{"ELOOP", ELOOP},   {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"ENAMETOOLONG", ENAMETOOLONG},
	{"ENOENT", ENOENT}, {"ENOMEM", ENOMEM}, {"ENOSPC", ENOSPC}, {"EPIPE", EPIPE},
};

} // namespace

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		const Name *found = nullptr;
		for (const Name &n : names)
			if (strcmp(n.name, argv[i]) == 0)
				found = &n;
		if (found == nullptr) {
			(void)fprintf(stderr, "strerror: unknown errno name %s\n", argv[i]);
			return 1;
		}
		(void)printf("%s\n", strerror(found->number));
	}
	return fclose(stdout) == 0 ? 0 : 1;
}
