// Under any limit on memory, a listing is whole or it is not begun: the full
// listing and status 0, or "out of memory" and status 1; never a crash.
#include "harness.h"

#include <iostream>
#include <string_view>

namespace {

struct LimitCase {
	const char *name;
	int resource;
	rlim_t from, to, step;
};

constexpr rlim_t KiB = 1024;

const LimitCase limit_cases[] = {
	{"address_space", RLIMIT_AS, 256 * KiB, 4096 * KiB, 16 * KiB},
	{"data", RLIMIT_DATA, 48 * KiB, 1024 * KiB, 8 * KiB},
};

void PrintTo(const LimitCase &c, std::ostream *os)
{
	*os << c.name;
}

class MemoryLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(MemoryLimit, ListsWholeOrReportsOutOfMemory)
{
	if (std::string_view(BYTELIST_RUNTIME) != "musl-static")
		GTEST_SKIP() << "glibc's static start-up dies under such limits, and the sanitizers reserve "
				"memory of their own";
	if (emulated)
		GTEST_SKIP() << "the emulator reserves memory of its own, 128 MiB for its code cache alone";
	const LimitCase &c = GetParam();
	Scratch s;
	const std::string input = pattern(1024);
	spit(s.tavix(), input);
	const std::string listing = listing_of(input);
	int listed = 0;
	int refused = 0;
	for (rlim_t limit = c.from; limit <= c.to; limit += c.step) {
		const Result r = run(s, Child{.limits = {{c.resource, limit}}});
		const bool whole = r.how == "exit 0" && r.out == listing && r.err.empty();
		const bool out_of_memory =
			r.how == "exit 1" && r.out.empty() && r.err == "bytelist: out of memory\n";
		EXPECT_TRUE(whole || out_of_memory)
			<< c.name << " limit " << limit << ": " << r.how << ", stderr \"" << r.err << "\", "
			<< r.out.size() << " bytes on stdout";
		listed += whole ? 1 : 0;
		refused += out_of_memory ? 1 : 0;
	}
	// The range reaches from below what the program needs to well above it.
	EXPECT_GT(listed, 0);
	std::cout << c.name << ": " << listed << " limits listed, " << refused << " out of memory\n";
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimit, testing::ValuesIn(limit_cases), case_name<LimitCase>);

} // namespace
