// Under any limit on memory, a run is one of three: the whole listing and
// status 0; "out of memory" and status 1; or no run at all, the kernel
// refusing to load the image. Which one is a matter of evidence, not of
// the end alone: prlimit sets the limit and then executes bytelist, under
// strace, and the image was refused only if that execve failed. A run that
// got past it never ends by a signal.
#include "harness.h"

#include <algorithm>
#include <iostream>
#include <string_view>

namespace {

struct LimitCase {
	const char *name;
	const char *prlimit_option;
	rlim_t from, to;
};

constexpr rlim_t KiB = 1024;

// From where the kernel cannot load the image to well above what the
// listing needs.
const LimitCase limit_cases[] = {
	{"address_space", "--as", 128 * KiB, 4096 * KiB},
	{"data", "--data", 0, 1024 * KiB},
};

// A page at a time where the outcomes change, near the bottom; a sixteenth
// of the limit higher up, where only the whole listing is expected. The
// kernel counts memory in its own pages, so the step is its page.
rlim_t next_limit(rlim_t limit)
{
	const rlim_t page = page_size();
	return limit + std::max(page, limit / 16 / page * page);
}

void PrintTo(const LimitCase &c, std::ostream *os)
{
	*os << c.name;
}

// The result of bytelist's own execve in an strace log, or "" if there is
// none.
std::string exec_result(const std::string &trace)
{
	const size_t call = trace.find("execve(\"" + bytelist() + "\"");
	if (call == std::string::npos)
		return "";
	const size_t end = trace.find('\n', call);
	const std::string line = trace.substr(call, end - call);
	const size_t equals = line.rfind(" = ");
	return equals == std::string::npos ? "" : line.substr(equals + 3);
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
	const std::string trace = (s.root / "trace").string();
	int listed = 0;
	int out_of_memory = 0;
	int refused = 0;
	for (rlim_t limit = c.from; limit <= c.to; limit = next_limit(limit)) {
		const std::string option =
			std::string(c.prlimit_option).append("=").append(std::to_string(limit));
		const Result r = run(s, Child{.argv = {"strace", "-qq", "-e", "trace=execve", "-o", trace,
						       "prlimit", option, bytelist()}});
		const std::string exec = exec_result(slurp(trace));
		ASSERT_NE(exec, "") << "no execve of bytelist was traced: are strace and prlimit installed? "
				    << r.how << " " << r.err;
		const bool whole = r.how == "exit 0" && r.out == listing && r.err.empty();
		const bool reported =
			r.how == "exit 1" && r.out.empty() && r.err == "bytelist: out of memory\n";
		EXPECT_TRUE(exec != "0" || whole || reported)
			<< c.name << " limit " << limit << ": " << r.how << ", stderr \"" << r.err << "\", "
			<< r.out.size() << " bytes on stdout";
		listed += exec == "0" && whole ? 1 : 0;
		out_of_memory += exec == "0" && reported ? 1 : 0;
		refused += exec != "0" ? 1 : 0;
	}
	// The range reaches from where the image cannot load, through where the
	// listing's allocation fails, to where it lists.
	EXPECT_GT(refused, 0);
	EXPECT_GT(out_of_memory, 0);
	EXPECT_GT(listed, 0);
	std::cout << c.name << ": " << refused << " limits refused by the kernel, " << out_of_memory
		  << " out of memory, " << listed << " listed\n";
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimit, testing::ValuesIn(limit_cases), case_name<LimitCase>);

} // namespace
