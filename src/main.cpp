// bytelist: list the first bytes of ./tavix, one "index value" line each,
// the value as a signed 8-bit number. C library headers only, so that it
// builds unchanged against musl or glibc.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char *prog = "bytelist";
constexpr const char *path = "./tavix";
constexpr size_t read_limit = 1024;

// Room for the longest listing, 1024 lines of at most "1023 -128\n", so it
// leaves in one write; static, since stdout may flush it as late as exit.
char out_buffer[read_limit * (sizeof "1023 -128\n" - 1)];

// The listing is held until the process ends, never freed: a pointer with
// static storage keeps it reachable to the end, so it is no leak.
int8_t *block;

void fail(const char *subject, int err)
{
	(void)fprintf(stderr, "%s: %s: %s\n", prog, subject, strerror(err));
}

// A full disk or a bad descriptor shows only when the buffer goes out, so the
// listing is not written until stdout has closed cleanly. Closing a stdout
// that was closed before we started fails with EBADF, which loses nothing if
// nothing was printed.
bool close_stdout(bool printed)
{
	const bool had_error = ferror(stdout) != 0;
	if (fclose(stdout) == 0 && !had_error)
		return true;
	const int err = errno;
	if (!had_error && !printed && err == EBADF)
		return true;
	fail("write error", err);
	return false;
}

} // namespace

int main()
{
	(void)setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

	char staging[read_limit];

	const int fd = open(path, O_RDONLY);
	if (fd < 0) {
		fail(path, errno);
		return 1;
	}
	const ssize_t n = read(fd, staging, sizeof staging);
	const int read_errno = errno;
	(void)close(fd);
	if (n < 0) {
		fail(path, read_errno);
		return 1;
	}
	const auto count = static_cast<uint64_t>(n);
	// At most read_limit, so it fits a size_t on every target, 32-bit too.
	const auto size = static_cast<size_t>(n);

	block = static_cast<int8_t *>(malloc(size));
	if (block == nullptr && size > 0) {
		(void)fprintf(stderr, "%s: out of memory\n", prog);
		return 1;
	}
	if (size > 0)
		memcpy(block, staging, size);

	for (int i = 0; static_cast<uint64_t>(i) < count; i++)
		printf("%d %d\n", i, static_cast<int>(block[i]));

	return close_stdout(count > 0) ? 0 : 1;
}
