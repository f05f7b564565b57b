// The floor of bytelist's job on this kernel, for the benchmark only: no C
// library, its own _start, one open, read and close, its own decimal
// formatting and one write. It checks no error; it is not the product.
namespace {

long syscall(long number, long a, long b, long c) // NOLINT(bugprone-easily-swappable-parameters)
{
	long ret = 0;
	asm volatile("syscall" : "=a"(ret) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
	return ret;
}

long open_read_only(const char *path)
{
	return syscall(2, reinterpret_cast<long>(path), 0, 0);
}

long read(long fd, char *buf, long size)
{
	return syscall(0, fd, reinterpret_cast<long>(buf), size);
}

void close(long fd)
{
	syscall(3, fd, 0, 0);
}

void write(long fd, const char *buf, long size)
{
	syscall(1, fd, reinterpret_cast<long>(buf), size);
}

[[noreturn]] void exit_group(long status)
{
	syscall(231, status, 0, 0);
	__builtin_unreachable();
}

char *put_decimal(char *p, int v)
{
	unsigned u = v < 0 ? 0U - static_cast<unsigned>(v) : static_cast<unsigned>(v);
	char digits[10];
	int n = 0;
	do {
		digits[n++] = static_cast<char>('0' + u % 10);
		u /= 10;
	} while (u != 0);
	if (v < 0)
		*p++ = '-';
	while (n > 0)
		*p++ = digits[--n];
	return p;
}

char out[1024 * sizeof "1023 -128\n"];

} // namespace

extern "C" [[noreturn]] void bench_floor_main()
{
	char in[1024];
	const long fd = open_read_only("./tavix");
	const long n = fd < 0 ? 0 : read(fd, in, sizeof in);
	close(fd);
	char *p = out;
	for (long i = 0; i < n; i++) {
		// NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign): the kernel filled it
		const int byte = static_cast<unsigned char>(in[i]);
		p = put_decimal(p, static_cast<int>(i));
		*p++ = ' ';
		p = put_decimal(p, byte < 128 ? byte : byte - 256);
		*p++ = '\n';
	}
	write(1, out, p - out);
	exit_group(0);
}

// The kernel enters with the stack 16-byte aligned; a call gives main the
// alignment every function expects.
asm(".globl _start\n"
    "_start:\n"
    "\txor %ebp, %ebp\n"
    "\tcall bench_floor_main\n");
