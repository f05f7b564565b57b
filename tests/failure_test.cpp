// How bytelist fails: a ./tavix it cannot open or read, a listing it cannot
// write, no memory for the listing. One line on stderr and status 1, or the
// signal a filter is expected to die of.
#include "harness.h"

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const Case failure_cases[] = {
	{.name = "missing",
	 .tavix = Tavix::missing,
	 .want_err = "bytelist: ./tavix: No such file or directory\n",
	 .want_how = "exit 1"},
	{.name = "unreadable",
	 .input = worked_example.bytes,
	 .tavix = Tavix::unreadable,
	 .want_err = "bytelist: ./tavix: Permission denied\n",
	 .want_how = "exit 1"},
	{.name = "directory",
	 .tavix = Tavix::directory,
	 .want_err = "bytelist: ./tavix: Is a directory\n",
	 .want_how = "exit 1"},
	{.name = "dev_full_small",
	 .input = worked_example.bytes,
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
	 .input = worked_example.bytes,
	 .out = Stdout::closed,
	 .want_err = "bytelist: write error: Bad file descriptor\n",
	 .want_how = "exit 1"},
	{.name = "stdout_closed_nothing_to_write", .input = "", .out = Stdout::closed},
	{.name = "broken_pipe_sigpipe_ignored",
	 .input = worked_example.bytes,
	 .out = Stdout::broken_pipe,
	 .ignored = {SIGPIPE},
	 .want_err = "bytelist: write error: Broken pipe\n",
	 .want_how = "exit 1"},
	{.name = "broken_pipe_sigpipe_default",
	 .input = worked_example.bytes,
	 .out = Stdout::broken_pipe,
	 .want_how = "signal PIPE"},
};

class Fails : public testing::TestWithParam<Case> {};

TEST_P(Fails, Run)
{
	check_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Failure, Fails, testing::ValuesIn(failure_cases), case_name<Case>);

// A TCP port on the loopback that nobody listens on at this moment.
std::string free_port()
{
	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
			   getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
	if (fd >= 0)
		close(fd);
	return bound ? std::to_string(ntohs(address.sin_port)) : "";
}

// A path as one word of a shell's command line, whatever it holds: in
// quotes, each quote in it ended, escaped and begun again.
std::string shell_word(const std::string &path)
{
	std::string word = "'";
	for (const char c : path)
		word += c == '\'' ? std::string(R"('\'')") : std::string(1, c);
	return word + "'";
}

// The real executable under gdb, with malloc made to fail for the listing's
// size only. The memory-limit tables reach that allocation for real, but
// not for the builds whose start-up a limit kills first, nor under an
// emulator. A foreign executable runs under the emulator's gdb stub (qemu's
// -g), and gdb-multiarch drives it from there.
TEST(HostToolsFailure, OutOfMemory)
{
	if (const std::string why = without_symbols(); !why.empty())
		GTEST_SKIP() << why << ", by which gdb finds malloc";
	// malloc's size is its first argument, where the target's ABI puts it.
	const std::string breakpoint = "break malloc if " BYTELIST_MALLOC_ARGUMENT " == 7";
	// After the breakpoint: malloc fails, and the run goes on to its end.
	const std::string fail_and_finish[] = {"return (void *) 0", "continue", "print $_exitcode"};
	Scratch s;
	make_tavix(s, Tavix::file, "1234567");
	Result gdb;
	std::string inferior_out;
	std::string inferior_err;
	if (!emulated) {
		const std::string out = (s.root / "inferior.out").string();
		const std::string err = (s.root / "inferior.err").string();
		// LeakSanitizer cannot work under a debugger; a sanitizer build must do without it here.
		// gdb's run hands its redirections to a shell.
		Child debugger{.argv = {"gdb", "-nx", "-batch", "-ex", "set breakpoint pending on", "-ex",
					"set environment ASAN_OPTIONS detect_leaks=0", "-ex", breakpoint,
					"-ex", "run >" + shell_word(out) + " 2>" + shell_word(err)}};
		for (const auto &command : fail_and_finish)
			debugger.argv.insert(debugger.argv.end(), {"-ex", command});
		debugger.argv.push_back(bytelist());
		gdb = run(s, debugger);
		inferior_out = slurp(out);
		inferior_err = slurp(err);
	} else {
		const std::string port = free_port();
		ASSERT_NE(port, "") << "no free port on the loopback";
		Child stub{.argv = target_command(bytelist())};
		stub.argv.insert(stub.argv.end() - 1, {"-g", port});
		Child debugger{.argv = {"gdb-multiarch", "-nx", "-batch", "-ex",
					"target remote 127.0.0.1:" + port, "-ex", breakpoint, "-ex",
					"continue"}};
		for (const auto &command : fail_and_finish)
			debugger.argv.insert(debugger.argv.end(), {"-ex", command});
		debugger.argv.push_back(bytelist());
		const Result inferior = run(s, stub, [&](pid_t, int &) {
			const Scratch elsewhere;
			gdb = run(elsewhere, debugger);
			return std::string();
		});
		EXPECT_EQ(inferior.how, "exit 1") << inferior.err;
		inferior_out = inferior.out;
		inferior_err = inferior.err;
	}
	ASSERT_EQ(gdb.how, "exit 0") << gdb.err;
	EXPECT_NE(gdb.out.find("\n$1 = 1\n"), std::string::npos) << gdb.out;
	EXPECT_EQ(inferior_out, "");
	EXPECT_EQ(inferior_err, "bytelist: out of memory\n");
}

} // namespace
