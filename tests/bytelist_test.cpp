// Black-box tests: every case runs the built bytelist in a fresh directory of
// its own, with its own ./tavix, and checks stdout, stderr and how it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string bytelist = BYTELIST_PATH;

std::string slurp(const fs::path &p)
{
	std::ifstream in(p, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path &p, const std::string &bytes)
{
	std::ofstream(p, std::ios::binary) << bytes;
}

// A directory for one case: the program runs in work/, and its stdout and
// stderr land in out and err beside it, so they never mix with ./tavix.
struct Scratch {
	fs::path root, work, out, err;

	Scratch()
	{
		std::string tmpl = (fs::path(testing::TempDir()) / "bytelist.XXXXXX").string();
		if (mkdtemp(tmpl.data()) == nullptr)
			throw std::runtime_error("mkdtemp failed");
		root = tmpl;
		work = root / "work";
		out = root / "out";
		err = root / "err";
		fs::create_directory(work);
	}
	~Scratch() { fs::remove_all(root); }
	Scratch(const Scratch &) = delete;
	Scratch &operator=(const Scratch &) = delete;

	fs::path tavix() const { return work / "tavix"; }
};

enum class Stdout { file, dev_full, closed, broken_pipe };

struct Child {
	std::vector<std::string> argv{bytelist};
	Stdout out = Stdout::file;
	bool ignore_sigpipe = false;
	bool without_dac_override = false;
};

// A fixed environment, so that messages are the C locale's; a sanitizer
// build's settings pass through.
const std::vector<std::string> &child_environment()
{
	static const std::vector<std::string> vars = [] {
		std::vector<std::string> v{"LC_ALL=C", "PATH=/usr/bin:/bin"};
		for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
			if (const char *value = std::getenv(name))
				v.push_back(name + "="s + value);
		return v;
	}();
	return vars;
}

// What exec takes: a null-terminated array of pointers into strings.
std::vector<char *> exec_array(const std::vector<std::string> &strings)
{
	std::vector<char *> v;
	v.reserve(strings.size() + 1);
	std::transform(strings.begin(), strings.end(), std::back_inserter(v),
		       [](const std::string &s) { return const_cast<char *>(s.c_str()); });
	v.push_back(nullptr);
	return v;
}

struct Result {
	std::string out, err, how;
};

// Root reads any file; take away the two capabilities that allow it, from
// the bounding and inheritable sets too, so exec cannot give them back.
bool drop_dac_capabilities()
{
	if (geteuid() != 0)
		return true;
	for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
		if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
			return false;
	__user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
	if (syscall(SYS_capget, &hdr, data) != 0)
		return false;
	const unsigned mask = ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
	data[0].effective &= mask;
	data[0].permitted &= mask;
	data[0].inheritable &= mask;
	return syscall(SYS_capset, &hdr, data) == 0;
}

// Puts fd on target and closes the original.
bool move_fd(int fd, int target)
{
	return fd >= 0 && (fd == target || (dup2(fd, target) == target && close(fd) == 0));
}

// Only async-signal-safe calls between fork and exec: any failure is 127.
[[noreturn]] void exec_child(const Scratch &s, const Child &c, const int pipe_fds[2], char *const argv[],
			     char *const envp[])
{
	if (chdir(s.work.c_str()) != 0 || signal(SIGPIPE, c.ignore_sigpipe ? SIG_IGN : SIG_DFL) == SIG_ERR)
		_exit(127);
	if (!move_fd(open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO))
		_exit(127);
	// No reader is left on a broken pipe: the write end is all the child keeps.
	if (close(pipe_fds[0]) != 0 || (c.out != Stdout::broken_pipe && close(pipe_fds[1]) != 0))
		_exit(127);
	bool ok = false;
	switch (c.out) {
	case Stdout::file:
		ok = move_fd(open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
		break;
	case Stdout::dev_full: ok = move_fd(open("/dev/full", O_WRONLY), STDOUT_FILENO); break;
	case Stdout::broken_pipe: ok = move_fd(pipe_fds[1], STDOUT_FILENO); break;
	case Stdout::closed: ok = close(STDOUT_FILENO) == 0; break;
	}
	if (!ok || (c.without_dac_override && !drop_dac_capabilities()))
		_exit(127);
	execvpe(argv[0], argv, envp);
	_exit(127);
}

// Runs the child to its end; meanwhile does whatever the case needs done
// while it runs. A child that hangs is killed, so a hang fails the case.
Result run(const Scratch &s, const Child &c, const std::function<void()> &meanwhile = {})
{
	const std::vector<char *> argv = exec_array(c.argv);
	const std::vector<char *> envp = exec_array(child_environment());
	int fds[2];
	if (pipe(fds) != 0)
		throw std::runtime_error("pipe failed");
	const pid_t pid = fork();
	if (pid == 0)
		exec_child(s, c, fds, argv.data(), envp.data());
	close(fds[0]);
	close(fds[1]);
	if (pid < 0)
		throw std::runtime_error("fork failed");
	if (meanwhile)
		meanwhile();

	int status = 0;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			return {"", "", "hung"};
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	Result r{slurp(s.out), slurp(s.err), ""};
	if (WIFEXITED(status))
		r.how = "exit " + std::to_string(WEXITSTATUS(status));
	else
		r.how = "signal "s + sigabbrev_np(WTERMSIG(status));
	return r;
}

// Byte i is i mod 256; its signed value is worked out by arithmetic, not by
// a cast as the program does it.
std::string pattern(int n)
{
	std::string s;
	for (int i = 0; i < n; i++)
		s += static_cast<char>(static_cast<unsigned char>(i % 256));
	return s;
}

std::string pattern_listing(int n)
{
	std::string s;
	for (int i = 0; i < n; i++) {
		const int b = i % 256;
		s += std::to_string(i) + " " + std::to_string(b < 128 ? b : b - 256) + "\n";
	}
	return s;
}

enum class Tavix { file, missing, directory, unreadable };

struct Case {
	const char *name;
	std::string input{};
	Tavix tavix = Tavix::file;
	std::vector<std::string> args{};
	Stdout out = Stdout::file;
	bool ignore_sigpipe = false;
	std::string want_out{};
	std::string want_err{};
	std::string want_how = "exit 0";
};

const std::string example = "\x41\x00\xff\x0a"s;
const std::string example_listing = "0 65\n1 0\n2 -1\n3 10\n";

const Case listing_cases[] = {
	{.name = "worked_example", .input = example, .want_out = example_listing},
	{.name = "sign_boundaries", .input = "\x00\x7f\x80\xff"s, .want_out = "0 0\n1 127\n2 -128\n3 -1\n"},
	{.name = "text_with_newline", .input = "abc\n", .want_out = "0 97\n1 98\n2 99\n3 10\n"},
	{.name = "empty_file", .input = ""},
	{.name = "exactly_1024_bytes", .input = pattern(1024), .want_out = pattern_listing(1024)},
	{.name = "only_first_1024_bytes",
	 .input = pattern(1024) + std::string(3000, '\x55'),
	 .want_out = pattern_listing(1024)},
	{.name = "arguments_ignored",
	 .input = example,
	 .args = {"-h", "--version", "/etc/passwd", "tavix"},
	 .want_out = example_listing},
};

const Case failure_cases[] = {
	{.name = "missing",
	 .tavix = Tavix::missing,
	 .want_err = "bytelist: ./tavix: No such file or directory\n",
	 .want_how = "exit 1"},
	{.name = "unreadable",
	 .input = example,
	 .tavix = Tavix::unreadable,
	 .want_err = "bytelist: ./tavix: Permission denied\n",
	 .want_how = "exit 1"},
	{.name = "directory",
	 .tavix = Tavix::directory,
	 .want_err = "bytelist: ./tavix: Is a directory\n",
	 .want_how = "exit 1"},
	{.name = "dev_full_small",
	 .input = example,
	 .out = Stdout::dev_full,
	 .want_err = "bytelist: write error: No space left on device\n",
	 .want_how = "exit 1"},
	{.name = "dev_full_whole",
	 .input = pattern(1024),
	 .out = Stdout::dev_full,
	 .want_err = "bytelist: write error: No space left on device\n",
	 .want_how = "exit 1"},
	{.name = "dev_full_nothing_to_write", .input = "", .out = Stdout::dev_full},
	{.name = "stdout_closed",
	 .input = example,
	 .out = Stdout::closed,
	 .want_err = "bytelist: write error: Bad file descriptor\n",
	 .want_how = "exit 1"},
	{.name = "stdout_closed_nothing_to_write", .input = "", .out = Stdout::closed},
	{.name = "broken_pipe_sigpipe_ignored",
	 .input = example,
	 .out = Stdout::broken_pipe,
	 .ignore_sigpipe = true,
	 .want_err = "bytelist: write error: Broken pipe\n",
	 .want_how = "exit 1"},
	{.name = "broken_pipe_sigpipe_default",
	 .input = example,
	 .out = Stdout::broken_pipe,
	 .want_how = "signal PIPE"},
};

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

class Bytelist : public testing::TestWithParam<Case> {};

TEST_P(Bytelist, Run)
{
	const Case &c = GetParam();
	Scratch s;
	switch (c.tavix) {
	case Tavix::file: spit(s.tavix(), c.input); break;
	case Tavix::unreadable:
		spit(s.tavix(), c.input);
		fs::permissions(s.tavix(), fs::perms::none);
		break;
	case Tavix::directory: fs::create_directory(s.tavix()); break;
	case Tavix::missing: break;
	}
	Child child{.out = c.out,
		    .ignore_sigpipe = c.ignore_sigpipe,
		    .without_dac_override = c.tavix == Tavix::unreadable};
	child.argv.insert(child.argv.end(), c.args.begin(), c.args.end());

	const Result r = run(s, child);

	EXPECT_EQ(r.out, c.want_out);
	EXPECT_EQ(r.err, c.want_err);
	EXPECT_EQ(r.how, c.want_how);
	if (c.tavix == Tavix::file) {
		EXPECT_EQ(slurp(s.tavix()), c.input) << "./tavix was changed";
	}
}

template <class T> std::string case_name(const testing::TestParamInfo<T> &info)
{
	return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Listing, Bytelist, testing::ValuesIn(listing_cases), case_name<Case>);
INSTANTIATE_TEST_SUITE_P(Failure, Bytelist, testing::ValuesIn(failure_cases), case_name<Case>);

// A pipe delivers what its writer has sent so far; the one read takes that
// and the program must not wait for more.
TEST(Input, FifoGivesOneShortRead)
{
	Scratch s;
	ASSERT_EQ(mkfifo(s.tavix().c_str(), 0600), 0);
	int writer = -1;
	const Result r = run(s, Child{}, [&] {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while ((writer = open(s.tavix().c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
		       std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_GE(writer, 0) << "bytelist never opened the fifo";
		ASSERT_EQ(write(writer, "abc", 3), 3);
	});
	close(writer);
	EXPECT_EQ(r.out, "0 97\n1 98\n2 99\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.how, "exit 0");
}

// The real executable under gdb, with malloc made to fail for the listing's
// size only.
TEST(Failure, OutOfMemory)
{
	Scratch s;
	spit(s.tavix(), "1234567");
	const std::string inferior_out = (s.root / "inferior.out").string();
	const std::string inferior_err = (s.root / "inferior.err").string();
	// LeakSanitizer cannot work under a debugger; a sanitizer build must do without it here.
	const std::string commands[] = {
		"set breakpoint pending on", "set environment ASAN_OPTIONS detect_leaks=0",
		"break malloc if $rdi == 7", "run >" + inferior_out + " 2>" + inferior_err,
		"return (void *) 0",         "continue",
		"print $_exitcode",
	};
	Child gdb{.argv = {"gdb", "-nx", "-batch"}};
	for (const auto &command : commands)
		gdb.argv.insert(gdb.argv.end(), {"-ex", command});
	gdb.argv.push_back(bytelist);
	const Result r = run(s, gdb);
	ASSERT_EQ(r.how, "exit 0") << r.err;
	EXPECT_NE(r.out.find("\n$1 = 1\n"), std::string::npos) << r.out;
	EXPECT_EQ(slurp(inferior_out), "");
	EXPECT_EQ(slurp(inferior_err), "bytelist: out of memory\n");
}

// What cmake --install puts in a prefix works from there.
TEST(Install, IntoPrefix)
{
	Scratch s;
	const fs::path prefix = s.root / "prefix";
	const Result install =
		run(s, Child{.argv = {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}});
	ASSERT_EQ(install.how, "exit 0") << install.out << install.err;

	spit(s.tavix(), example);
	const Result r = run(s, Child{.argv = {prefix / "bin/bytelist"}});
	EXPECT_EQ(r.out, example_listing);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.how, "exit 0");
	EXPECT_NE(slurp(prefix / "share/man/man1/bytelist.1").find("\"bytelist " BYTELIST_VERSION "\""),
		  std::string::npos)
		<< "the manual page does not name the version";
	EXPECT_EQ(slurp(prefix / "share/doc/bytelist/LICENSE"), slurp(fs::path(SOURCE_DIR) / "LICENSE"));
}

// The release build needs nothing at run time and keeps the usual
// hardening: a position-independent image, read-only relocations resolved at
// start, and a stack that cannot run code.
struct ElfCase {
	const char *name;
	const char *readelf_option;
	const char *pattern;
	bool present;
};

const ElfCase elf_cases[] = {
	{"position_independent", "-h", R"(Type:\s+DYN )", true},
	{"no_interpreter", "-lW", R"(\bINTERP\b)", false},
	{"no_shared_libraries", "-d", R"(\(NEEDED\))", false},
	{"relro_segment", "-lW", R"(\bGNU_RELRO\b)", true},
	{"bind_now", "-d", R"(\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b)", true},
	{"stack_not_executable", "-lW", R"(\bGNU_STACK(\s+0x[0-9a-f]+){5}\s+RW\s)", true},
};

void PrintTo(const ElfCase &c, std::ostream *os)
{
	*os << c.name;
}

class Executable : public testing::TestWithParam<ElfCase> {};

TEST_P(Executable, Readelf)
{
	if (!BYTELIST_STATIC)
		GTEST_SKIP() << "built without BYTELIST_STATIC";
	const ElfCase &c = GetParam();
	Scratch s;
	const Result r = run(s, Child{.argv = {"readelf", c.readelf_option, bytelist}});
	ASSERT_EQ(r.how, "exit 0") << r.err;
	const bool found = std::regex_search(r.out, std::regex(c.pattern));
	EXPECT_EQ(found, c.present) << c.pattern << " in\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Hardened, Executable, testing::ValuesIn(elf_cases), case_name<ElfCase>);

} // namespace
