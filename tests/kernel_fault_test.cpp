// Every fault the kernel can really hand bytelist, and its answer. The first
// table injects errors into its system calls with strace; the second stages
// the real faults. Each row also keeps the invariants every run must keep.
#include "harness.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const bool sanitized = std::string_view(BYTELIST_RUNTIME) == "glibc-dynamic";
const std::string input = pattern(1024);
const std::string listing = listing_of(input);

enum class Answer {
	path_error,  // "bytelist: ./tavix: <reason>", nothing on stdout
	write_error, // "bytelist: write error: <reason>"
	listing,     // the whole listing and nothing on stderr
	silent,      // nothing on stderr: it is closed, or a signal ended the run
};

std::string message(Answer answer, int err)
{
	switch (answer) {
	case Answer::path_error: return "bytelist: ./tavix: " + reason(err) + "\n";
	case Answer::write_error: return "bytelist: write error: " + reason(err) + "\n";
	case Answer::listing:
	case Answer::silent: break;
	}
	return "";
}

// What every run must keep, whatever the fault: it ends by exit 0 or 1 or
// by the signal the row expects; 0 only with the whole listing out; at most
// one line on stderr, ours; ./tavix as it was and nothing new beside it.
void check_invariants(const Scratch &s, const Result &r, const std::string &signal_expected, Tavix tavix)
{
	EXPECT_TRUE(r.how == "exit 0" || r.how == "exit 1" || r.how == signal_expected) << r.how;
	if (r.how == "exit 0") {
		EXPECT_EQ(r.out, listing) << "status 0 without the whole listing";
	}
	const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
	EXPECT_LE(lines, 1) << r.err;
	if (!r.err.empty()) {
		EXPECT_EQ(r.err.rfind("bytelist: ", 0), 0U) << r.err;
		EXPECT_EQ(r.err.back(), '\n') << r.err;
	}
	expect_tavix_kept(s, tavix, input);
}

// In an strace log: ./tavix opened exactly once, read-only and nothing
// else; once open, read exactly once and closed, with nothing allocated and
// nothing written while it is open. The calls go by each target's names
// (open or openat, mmap or mmap2); a run that listed must show some
// allocation and its output, so a target whose calls the patterns miss
// fails here rather than passing unseen.
void check_trace(const std::string &trace, bool listed)
{
	static const std::regex open_call(
		R"re(\b(?:open|openat)\((?:AT_FDCWD, )?"\./tavix", ([A-Z_|]+)[^)]*\)\s+= (-?\d+))re");
	std::vector<std::smatch> opens;
	for (auto it = std::sregex_iterator(trace.begin(), trace.end(), open_call);
	     it != std::sregex_iterator(); ++it)
		opens.push_back(*it);
	ASSERT_EQ(opens.size(), 1U) << "./tavix was not opened exactly once:\n" << trace;
	std::stringstream flags(opens[0][1].str());
	bool read_only = false;
	for (std::string flag; std::getline(flags, flag, '|');) {
		EXPECT_TRUE(flag == "O_RDONLY" || flag == "O_LARGEFILE") << "opened with " << flag;
		read_only = read_only || flag == "O_RDONLY";
	}
	EXPECT_TRUE(read_only) << opens[0].str();
	const std::string fd = opens[0][2].str();
	if (fd[0] == '-')
		return;
	const std::regex read_call(R"(\b(?:read|readv|pread64|preadv|preadv2)\()" + fd + ",");
	const auto reads = std::distance(std::sregex_iterator(trace.begin(), trace.end(), read_call),
					 std::sregex_iterator());
	EXPECT_EQ(reads, 1) << "./tavix was not read exactly once:\n" << trace;
	const auto opened = static_cast<size_t>(opens[0].position(0));
	const size_t closed = trace.find("close(" + fd + ")", opened);
	ASSERT_NE(closed, std::string::npos) << "./tavix was never closed:\n" << trace;
	const std::string open_span = trace.substr(opened, closed - opened);
	static const std::regex allocation(R"(\b(?:brk|mmap|mmap2|munmap|mremap)\()");
	static const std::regex output(R"(\b(?:write|writev)\()");
	EXPECT_FALSE(std::regex_search(open_span, allocation) || std::regex_search(open_span, output))
		<< "./tavix was still open when memory was allocated or output written:\n"
		<< open_span;
	if (listed) {
		EXPECT_TRUE(std::regex_search(trace, allocation)) << "no allocation known by its name:\n"
								  << trace;
		EXPECT_TRUE(std::regex_search(trace, output)) << "no output known by its name:\n" << trace;
	}
}

struct Errno {
	int number;
	const char *name;
};
#define ERRNO(e)                                                                                             \
	Errno                                                                                                \
	{                                                                                                    \
		e, #e                                                                                        \
	}

// strace replaces the call with an error; when=N picks the Nth such call.
// The C libraries spell some calls differently, so both spellings are named;
// a ? before a call that some kernels lack (open: the newer ports have only
// openat) keeps strace from refusing the set where it is not a call at all.
struct Injection {
	std::string name;
	std::vector<std::string> inject;
	Answer answer;
	int err;
	bool listed; // whether the whole listing reaches stdout
	bool ignore_sigpipe = false;
};

// Which calls a group of rows injects into, and what the errors there lead to.
struct Target {
	const char *name;
	const char *calls;
	const char *when;
	Answer answer;
	bool listed;
};

void add_rows(std::vector<Injection> &rows, const Target &t, std::initializer_list<Errno> errnos)
{
	std::transform(errnos.begin(), errnos.end(), std::back_inserter(rows), [&t](const Errno &e) {
		return Injection{t.name + "_"s + e.name,
				 {t.calls + ":error="s + e.name + t.when},
				 t.answer,
				 e.number,
				 t.listed,
				 e.number == EPIPE};
	});
}

std::vector<Injection> injections()
{
	// The plain run, for the order of its one pass.
	std::vector<Injection> rows{{"nothing_injected", {}, Answer::listing, 0, true}};
	add_rows(rows, {"open", "?open,openat", "", Answer::path_error, false},
		 {ERRNO(ENOENT), ERRNO(EACCES), ERRNO(EMFILE), ERRNO(ENFILE), ERRNO(ENOMEM), ERRNO(ELOOP),
		  ERRNO(ENAMETOOLONG)});
	add_rows(rows, {"read", "read", "", Answer::path_error, false},
		 {ERRNO(EIO), ERRNO(EISDIR), ERRNO(EAGAIN), ERRNO(ENOMEM), ERRNO(EFAULT)});
	// A failing close of the input loses nothing.
	add_rows(rows, {"close_input", "close", ":when=1", Answer::listing, true},
		 {ERRNO(EIO), ERRNO(EBADF)});
	// errno is saved at once: the read's reason, not the close's after it.
	rows.push_back({"read_EIO_then_close_EBADF",
			{"read:error=EIO", "close:error=EBADF:when=1"},
			Answer::path_error,
			EIO,
			false});
	// The first output call is the listing's; the message comes after it.
	// SIGPIPE is ignored for EPIPE, as it must be for a real one.
	add_rows(rows, {"write", "write,writev", ":when=1", Answer::write_error, false},
		 {ERRNO(ENOSPC), ERRNO(EIO), ERRNO(EAGAIN), ERRNO(EDQUOT), ERRNO(EFBIG), ERRNO(EBADF),
		  ERRNO(EPIPE)});
	// The data were handed over, but a failing close of stdout may mean they
	// never reached the disk.
	rows.push_back({"close_stdout_EIO", {"close:error=EIO:when=2"}, Answer::write_error, EIO, true});
	return rows;
}

void PrintTo(const Injection &c, std::ostream *os)
{
	*os << c.name;
}

class Injected : public testing::TestWithParam<Injection> {};

TEST_P(Injected, KeepsItsAnswer)
{
	if (sanitized)
		GTEST_SKIP() << "the sanitizers' own calls would take the injected errors";
	if (emulated)
		GTEST_SKIP() << "strace traces the emulator, whose own calls would take the injected errors; "
				"tools/guest runs this row on the target's own kernel";
	const Injection &c = GetParam();
	Scratch s;
	make_tavix(s, Tavix::file, input);
	const fs::path trace = s.root / "trace";
	Child child{.argv = {"strace", "-f", "-o", trace.string()}};
	for (const auto &fault : c.inject)
		child.argv.insert(child.argv.end(), {"-e", "inject=" + fault});
	child.argv.push_back(bytelist());
	if (c.ignore_sigpipe)
		child.ignored.push_back(SIGPIPE);

	const Result r = run(s, child);

	ASSERT_TRUE(fs::exists(trace)) << "strace did not run: is it installed? " << r.how << " " << r.err;
	EXPECT_EQ(r.how, c.answer == Answer::listing ? "exit 0" : "exit 1");
	EXPECT_EQ(r.err, message(c.answer, c.err));
	EXPECT_EQ(r.out, c.listed ? listing : "");
	check_invariants(s, r, "", Tavix::file);
	const std::string log = slurp(trace);
	check_trace(log, c.listed);
	// The buffer holds the longest listing, so it leaves in one call.
	if (c.answer == Answer::listing) {
		const std::regex output_call(R"(\b(?:write|writev)\(1,)");
		EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), output_call),
					std::sregex_iterator()),
			  1)
			<< log;
	}
}

INSTANTIATE_TEST_SUITE_P(Kernel, Injected, testing::ValuesIn(injections()), case_name<Injection>);

// Faults staged for real.

// Ways of reading the pipe on stdout while bytelist writes to it.
std::string read_nothing(pid_t /*child*/, int & /*fd*/)
{
	return "";
}

// Waits until the pipe holds at least n bytes, that is until the writer
// has filled it and is blocked.
bool wait_for_bytes(int fd, int n)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	int ready = 0;
	while ((ioctl(fd, FIONREAD, &ready) != 0 || ready < n) && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	return ready >= n;
}

std::string read_some(int fd, size_t n)
{
	std::string got(n, '\0');
	size_t have = 0;
	while (have < n) {
		const ssize_t k = read(fd, got.data() + have, n - have);
		if (k <= 0)
			break;
		have += static_cast<size_t>(k);
	}
	got.resize(have);
	return got;
}

// cppcheck-suppress constParameterCallback
std::string read_slowly(pid_t /*child*/, int &fd)
{
	return read_to_end(fd, {.chunk = 256, .pause = std::chrono::milliseconds(1)});
}

// The counts of I/O the kernel keeps for a live process; a zombie's are
// root's alone, so they are read while it lives.
std::map<std::string, long long> io_counts(pid_t pid)
{
	std::ifstream io("/proc/" + std::to_string(pid) + "/io");
	std::map<std::string, long long> counts;
	long long value = 0;
	for (std::string key; io >> key >> value;)
		counts[key] = value;
	return counts;
}

// SIGSTOP while the write is blocked on the full pipe ends that write short.
// Stopped, bytelist has no call in progress: the calls it has made put
// exactly what the pipe holds there, less than the listing, so the rest must
// follow in further calls after SIGCONT. Where a page holds the whole
// listing, the pipe starts full of filler and the write waits whole: there
// nothing is written until the reader makes room, after SIGCONT.
std::string stop_while_writing(pid_t pid, int &fd)
{
	const size_t capacity = small_pipe_capacity();
	const bool cut = capacity < listing.size();
	if (!cut)
		std::cout << "a pipe page of " << capacity << " bytes takes the listing whole: "
			  << "the write waits, but is not cut short\n";
	if (!wait_for_bytes(fd, static_cast<int>(capacity)))
		return "";
	kill(pid, SIGSTOP);
	// WNOWAIT only looks: the end is still there for run() to collect.
	siginfo_t info{};
	if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
	    info.si_code != CLD_STOPPED) {
		ADD_FAILURE() << "bytelist did not stop";
		return read_to_end(fd);
	}
	int held = 0;
	EXPECT_EQ(ioctl(fd, FIONREAD, &held), 0);
	const auto counts = io_counts(pid);
	std::string got = read_some(fd, 1000);
	kill(pid, SIGCONT);
	got += read_to_end(fd);
	const auto written = counts.find("wchar:");
	const auto calls = counts.find("syscw:");
	if (written == counts.end() || calls == counts.end()) {
		ADD_FAILURE() << "no counts in /proc/" << pid << "/io";
		return got;
	}
	if (cut) {
		EXPECT_GE(calls->second, 1);
		EXPECT_EQ(written->second, held)
			<< "stopped, bytelist had written other than what the pipe holds";
		EXPECT_LT(static_cast<size_t>(held), listing.size()) << "the write was not cut short";
	} else {
		EXPECT_EQ(written->second, 0) << "the write did not wait on the filled pipe";
	}
	return got;
}

std::string close_after_100_bytes(pid_t /*child*/, int &fd)
{
	if (!wait_for_bytes(fd, 100))
		return "";
	std::string got = read_some(fd, 100);
	close(fd);
	fd = -1;
	return got;
}

// The fields in the order a row reads: the set-up, then what must come of it.
struct Fault {
	const char *name;
	Tavix tavix = Tavix::file;
	Child child{};
	During during{};
	Answer answer = Answer::path_error;
	int err = 0;
	std::string how = "exit 1";
	// What stdout holds: the first N bytes the pipe carried, the filler
	// before the listing included, or -1 for the whole listing.
	long out_bytes = 0;
	// Whether the row needs bytelist to be alone in its process: the
	// sanitizer build's loader and the emulator open files of their own.
	bool alone = false;
};

const Fault faults[] = {
	{.name = "proc_self_mem", .tavix = Tavix::proc_self_mem, .err = EIO},
	{.name = "dangling_link", .tavix = Tavix::dangling_link, .err = ENOENT},
	{.name = "link_loop", .tavix = Tavix::link_loop, .err = ELOOP},
	{.name = "no_descriptor_left",
	 .child = {.limits = {{RLIMIT_NOFILE, 3}}},
	 .err = EMFILE,
	 // The sanitizer build's loader needs a descriptor for their libraries,
	 // the emulator one for the executable: without, they exit first.
	 .alone = true},
	{.name = "read_only_file_without_dac_override",
	 .tavix = Tavix::read_only,
	 .child = {.without_dac_override = true},
	 .answer = Answer::listing,
	 .how = "exit 0",
	 .out_bytes = -1},
	// A file's write is cut at the limit's byte, whatever the page size.
	{.name = "file_size_limit",
	 .child = {.limits = {{RLIMIT_FSIZE, 4096}}},
	 .answer = Answer::silent,
	 .how = "signal XFSZ",
	 .out_bytes = 4096},
	{.name = "file_size_limit_sigxfsz_ignored",
	 .child = {.ignored = {SIGXFSZ}, .limits = {{RLIMIT_FSIZE, 4096}}},
	 .answer = Answer::write_error,
	 .err = EFBIG,
	 .out_bytes = 4096},
	{.name = "full_nonblocking_pipe",
	 .child = {.out = Stdout::pipe, .pipe_full_nonblocking = true},
	 .during = read_nothing,
	 .answer = Answer::write_error,
	 .err = EAGAIN},
	{.name = "slow_reader",
	 .child = {.out = Stdout::pipe, .must_wait = listing.size()},
	 .during = read_slowly,
	 .answer = Answer::listing,
	 .how = "exit 0",
	 .out_bytes = -1},
	{.name = "stopped_while_writing",
	 .child = {.out = Stdout::pipe, .must_wait = listing.size()},
	 .during = stop_while_writing,
	 .answer = Answer::listing,
	 .how = "exit 0",
	 .out_bytes = -1},
	{.name = "stderr_closed_open_fails",
	 .tavix = Tavix::missing,
	 .child = {.close_stderr = true},
	 .answer = Answer::silent},
	// A closed descriptor is absent from bytelist's process, not taken by
	// something started ahead of it: its /proc/self/fd link is not there.
	{.name = "stdout_closed_is_absent",
	 .tavix = Tavix::own_stdout,
	 .child = {.out = Stdout::closed},
	 .err = ENOENT},
	{.name = "stderr_closed_is_absent",
	 .tavix = Tavix::own_stderr,
	 .child = {.close_stderr = true},
	 .answer = Answer::silent},
	{.name = "stdout_and_stderr_closed",
	 .child = {.out = Stdout::closed, .close_stderr = true},
	 .answer = Answer::silent},
	{.name = "reader_leaves_after_100_bytes",
	 .child = {.out = Stdout::pipe, .must_wait = listing.size()},
	 .during = close_after_100_bytes,
	 .answer = Answer::silent,
	 .how = "signal PIPE",
	 .out_bytes = 100},
	{.name = "reader_leaves_after_100_bytes_sigpipe_ignored",
	 .child = {.out = Stdout::pipe, .ignored = {SIGPIPE}, .must_wait = listing.size()},
	 .during = close_after_100_bytes,
	 .answer = Answer::write_error,
	 .err = EPIPE,
	 .out_bytes = 100},
};

void PrintTo(const Fault &c, std::ostream *os)
{
	*os << c.name;
}

class Real : public testing::TestWithParam<Fault> {};

TEST_P(Real, KeepsItsAnswer)
{
	const Fault &c = GetParam();
	if (c.alone && (sanitized || emulated))
		GTEST_SKIP() << "the sanitizer build's loader or the emulator opens files of its own, and "
				"cannot even start under this fault; tools/guest runs this row on the "
				"target's own kernel";
	if (c.child.without_dac_override)
		if (const std::string why = dac_override_kept(); !why.empty())
			GTEST_SKIP() << why;
	Scratch s;
	make_tavix(s, c.tavix, input);

	const Result r = run(s, c.child, c.during);

	EXPECT_EQ(r.how, c.how);
	EXPECT_EQ(r.err, message(c.answer, c.err));
	const long shown = std::max(0L, c.out_bytes - static_cast<long>(r.filler));
	EXPECT_EQ(r.out, c.out_bytes < 0 ? listing : listing.substr(0, static_cast<size_t>(shown)));
	check_invariants(s, r, c.how, c.tavix);
}

INSTANTIATE_TEST_SUITE_P(Kernel, Real, testing::ValuesIn(faults), case_name<Fault>);

} // namespace
