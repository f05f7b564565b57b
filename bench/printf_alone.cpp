// The floor of bytelist's single pass, for the benchmark only: the same
// 1024 printf calls on the same bytes, into the same buffer, with no file.
// It is linked exactly as bytelist is; bench/measure checks that its output
// is bytelist's listing of the benchmark's input.
#include <stdint.h>
#include <stdio.h>

namespace {

constexpr int count = 1024;

struct Bytes {
	int8_t at[count];
};

// bench/measure's fixed-seed xorshift, worked out by the compiler.
constexpr Bytes generate()
{
	Bytes made{};
	uint64_t x = 0x9E3779B97F4A7C15;
	for (int8_t &b : made.at) {
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		b = static_cast<int8_t>(static_cast<uint8_t>(x >> 56));
	}
	return made;
}

constexpr Bytes bytes = generate();

char out_buffer[count * (sizeof "1023 -128\n" - 1)];

} // namespace

int main()
{
	(void)setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
	for (int i = 0; i < count; i++)
		printf("%d %d\n", i, static_cast<int>(bytes.at[i]));
	return fclose(stdout) == 0 ? 0 : 1;
}
