// Under any limit on memory, a run is one of three: the whole listing and
// status 0; "out of memory" and status 1; or no run at all, the kernel
// refusing to load the image. Which one is a matter of evidence, not of
// the end alone: prlimit sets the limit and then executes bytelist, under
// strace, and the image was refused only if that execve failed. A run that
// got past it never ends by a signal. Which of the three each limit gives is
// the target's layout; that some limit gives out of memory is not.
#include "harness.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct LimitCase {
	const char *name;
	const char *prlimit_option;
	rlim_t from, to;
	// The line of /proc/PID/status that counts what this limit bounds.
	const char *counted;
};

constexpr rlim_t KiB = 1024;

// From where the kernel cannot load the image to well above what the
// listing needs.
const LimitCase limit_cases[] = {
	{"address_space", "--as", 128 * KiB, 4096 * KiB, "VmSize"},
	{"data", "--data", 0, 1024 * KiB, "VmData"},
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

const std::string input = pattern(1024);
const std::string listing = listing_of(input);

struct Outcomes {
	int listed = 0, out_of_memory = 0, refused = 0;
	rlim_t highest_refused = 0;
};

// One sweep of a kind of limit, each run checked as it ends; made once, for
// the row of its kind and for the check across kinds alike.
const Outcomes &sweep(const LimitCase &c)
{
	static std::map<std::string, Outcomes> done;
	if (const auto it = done.find(c.name); it != done.end())
		return it->second;
	Outcomes o;
	Scratch s;
	make_tavix(s, Tavix::file, input);
	const std::string trace = (s.root / "trace").string();
	for (rlim_t limit = c.from; limit <= c.to; limit = next_limit(limit)) {
		const std::string option =
			std::string(c.prlimit_option).append("=").append(std::to_string(limit));
		const Result r = run(s, Child{.argv = {"strace", "-qq", "-e", "trace=execve", "-o", trace,
						       "prlimit", option, bytelist()}});
		const std::string exec = exec_result(slurp(trace));
		EXPECT_NE(exec, "") << "no execve of bytelist was traced: are strace and prlimit installed? "
				    << r.how << " " << r.err;
		if (exec.empty())
			break;
		const bool whole = r.how == "exit 0" && r.out == listing && r.err.empty();
		const bool reported =
			r.how == "exit 1" && r.out.empty() && r.err == "bytelist: out of memory\n";
		EXPECT_TRUE(exec != "0" || whole || reported)
			<< c.name << " limit " << limit << ": " << r.how << ", stderr \"" << r.err << "\", "
			<< r.out.size() << " bytes on stdout";
		o.listed += exec == "0" && whole ? 1 : 0;
		o.out_of_memory += exec == "0" && reported ? 1 : 0;
		if (exec != "0") {
			o.refused++;
			o.highest_refused = limit;
		}
	}
	return done.emplace(c.name, o).first->second;
}

// /proc/PID/status while bytelist waits on a full pipe to write its
// listing, so past its allocation: each line's number, in kB.
std::map<std::string, long> status_while_writing()
{
	Scratch s;
	make_tavix(s, Tavix::file, input);
	std::map<std::string, long> status;
	// The kernel's name for the process is the first 15 bytes of the file's.
	const std::string comm = fs::path(bytelist()).filename().string().substr(0, 15);
	// cppcheck-suppress constParameter
	run(s, Child{.out = Stdout::pipe, .must_wait = listing.size()}, [&](pid_t pid, int &fd) {
		const std::string proc = "/proc/" + std::to_string(pid);
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (status.empty() && std::chrono::steady_clock::now() < deadline) {
			// "PID (COMM) STATE ...": asleep only in the write, once it
			// is bytelist rather than the child before its exec.
			const std::string stat = slurp(proc + "/stat");
			const size_t close = stat.rfind(')');
			const size_t open = stat.find('(');
			if (close != std::string::npos && open != std::string::npos &&
			    stat.substr(open + 1, close - open - 1) == comm &&
			    stat.compare(close, 4, ") S ") == 0) {
				std::istringstream lines(slurp(proc + "/status"));
				for (std::string key, value, unit;
				     lines >> key >> value && std::getline(lines, unit);)
					if (key.back() == ':' &&
					    value.find_first_not_of("0123456789") == std::string::npos)
						status[key.substr(0, key.size() - 1)] = std::stol(value);
			} else {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		}
		return read_to_end(fd);
	});
	return status;
}

const char *skip_reason()
{
	if (std::string_view(BYTELIST_RUNTIME) != "musl-static")
		return "glibc's static start-up dies under such limits, and the sanitizers reserve memory of "
		       "their own";
	if (emulated)
		return "the emulator reserves memory of its own, 128 MiB for its code cache alone; "
		       "tools/guest runs this row on the target's own kernel";
	return nullptr;
}

class MemoryLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(MemoryLimit, ListsWholeOrReportsOutOfMemory)
{
	if (const char *why = skip_reason())
		GTEST_SKIP() << why;
	const LimitCase &c = GetParam();
	const Outcomes &o = sweep(c);
	// The range reaches from where the image cannot load to where it lists.
	EXPECT_GT(o.refused, 0);
	EXPECT_GT(o.listed, 0);
	std::cout << c.name << ": " << o.refused << " limits refused by the kernel, " << o.out_of_memory
		  << " out of memory, " << o.listed << " listed\n";
	if (o.out_of_memory > 0)
		return;
	// No limit between the one that refused the image and the one that
	// listed: that holds only if what the process holds at its write is no
	// more than a limit the kernel refused to load it under, so that every
	// limit that loads it also leaves room for the listing.
	const auto status = status_while_writing();
	ASSERT_TRUE(status.contains(c.counted) && status.contains("VmPeak"))
		<< "no " << c.counted << " of bytelist blocked in its write";
	const long held = status.at(c.counted);
	std::cout << c.name << ": no limit gives out of memory: writing its listing, bytelist holds " << held
		  << " kB (" << c.counted << "), after a peak of " << status.at("VmPeak")
		  << " kB (VmPeak), and the kernel refused to load it under " << o.highest_refused / KiB
		  << " kB\n";
	EXPECT_LE(static_cast<rlim_t>(held) * KiB, o.highest_refused)
		<< "a limit between the two should have given out of memory";
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimit, testing::ValuesIn(limit_cases), case_name<LimitCase>);

// Whatever the layout, some kind of limit reaches the listing's allocation
// and its answer.
TEST(MemoryLimits, SomeLimitGivesOutOfMemory)
{
	if (const char *why = skip_reason())
		GTEST_SKIP() << why;
	EXPECT_TRUE(std::any_of(std::begin(limit_cases), std::end(limit_cases),
				[](const LimitCase &c) { return sweep(c).out_of_memory > 0; }));
}

} // namespace
