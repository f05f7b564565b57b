// How bytelist fails: a ./tavix it cannot open or read, a listing it cannot
// write, no memory for the listing. One line on stderr and status 1, or the
// signal a filter is expected to die of.
#include "harness.h"

#include <csignal>

using namespace std::string_literals;

namespace {

const std::string example = "\x41\x00\xff\x0a"s;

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
	 .ignored = {SIGPIPE},
	 .want_err = "bytelist: write error: Broken pipe\n",
	 .want_how = "exit 1"},
	{.name = "broken_pipe_sigpipe_default",
	 .input = example,
	 .out = Stdout::broken_pipe,
	 .want_how = "signal PIPE"},
};

class Fails : public testing::TestWithParam<Case> {};

TEST_P(Fails, Run)
{
	check_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Failure, Fails, testing::ValuesIn(failure_cases), case_name<Case>);

// The real executable under gdb, with malloc made to fail for the listing's
// size only. The memory-limit tables reach that allocation for real, but
// not for the builds whose start-up a limit kills first.
TEST(Failure, OutOfMemory)
{
	if (emulated)
		GTEST_SKIP() << "gdb cannot run a foreign executable; on the target's own kernel "
				"(tools/guest) the memory limits reach the answer for real";
	// malloc's size is its first argument, where the target's ABI puts it.
	const std::string breakpoint = "break malloc if " BYTELIST_MALLOC_ARGUMENT " == 7";
	Scratch s;
	spit(s.tavix(), "1234567");
	const std::string inferior_out = (s.root / "inferior.out").string();
	const std::string inferior_err = (s.root / "inferior.err").string();
	// LeakSanitizer cannot work under a debugger; a sanitizer build must do without it here.
	const std::string commands[] = {
		"set breakpoint pending on",
		"set environment ASAN_OPTIONS detect_leaks=0",
		breakpoint,
		"run >" + inferior_out + " 2>" + inferior_err,
		"return (void *) 0",
		"continue",
		"print $_exitcode",
	};
	Child gdb{.argv = {"gdb", "-nx", "-batch"}};
	for (const auto &command : commands)
		gdb.argv.insert(gdb.argv.end(), {"-ex", command});
	gdb.argv.push_back(bytelist());
	const Result r = run(s, gdb);
	ASSERT_EQ(r.how, "exit 0") << r.err;
	EXPECT_NE(r.out.find("\n$1 = 1\n"), std::string::npos) << r.out;
	EXPECT_EQ(slurp(inferior_out), "");
	EXPECT_EQ(slurp(inferior_err), "bytelist: out of memory\n");
}

} // namespace
