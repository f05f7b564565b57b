// The process harness of the black-box tests: a scratch directory for each
// case, a child set up as the case says, and a run that waits for its end.
//
// A row that needs the build tree, or a tool of this machine that a target's
// own system lacks (cmake, readelf, strings, gdb), carries BuildTree or
// HostTools in its suite's name: scripts select rows by that mark alone.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

// What the suite tests: the programs BYTELIST_PROGRAM and BYTELIST_STRERROR
// name in the environment, or else the build's own. They are read at run
// time, when first asked for, so one runner tests the program installed
// from a package, or the one beside it in a guest.
const std::string &bytelist();
const std::string &strerror_helper();

// Why a row that needs the symbols of the program under test cannot run:
// the program the environment names was stripped of them, as an installed
// one is. Empty when it has them, and always for the build's own program,
// which must keep them: there such a row runs, and fails without them.
std::string without_symbols();

// A cross build's programs run under the target's emulator, the command
// CMake knows as CMAKE_CROSSCOMPILING_EMULATOR; a native build has none.
constexpr const char *emulator = BYTELIST_EMULATOR;
constexpr bool emulated = *emulator != '\0';

// The command line that runs a program built for the target.
std::vector<std::string> target_command(const std::string &program);

std::string slurp(const std::filesystem::path &p);
void spit(const std::filesystem::path &p, const std::string &bytes);

// A directory for one case: the program runs in work/, and its stdout and
// stderr land in out and err beside it, so they never mix with ./tavix.
struct Scratch {
	std::filesystem::path root, work, out, err;

	Scratch();
	~Scratch();
	Scratch(const Scratch &) = delete;
	Scratch &operator=(const Scratch &) = delete;

	std::filesystem::path tavix() const { return work / "tavix"; }
	// What the working directory holds, sorted.
	std::vector<std::string> work_entries() const;
};

// Why a child cannot be run without_dac_override here, as the kernel tells
// what the runner holds; empty where it can, as on every Linux from 3.5,
// with every capability, some or none.
std::string dac_override_kept();

// What ./tavix is when a run starts; make_tavix makes it.
enum class Tavix {
	file,          // a file of the case's bytes
	read_only,     // the same, mode 0444
	unreadable,    // the same, mode 0000; check_case takes root's right to read it away
	missing,       // none at all
	directory,     // an empty directory
	fifo,          // a named pipe, which the case writes to
	proc_self_mem, // a link to /proc/self/mem: nothing is mapped at offset 0, so a read fails
	dangling_link, // a link to a name that does not exist
	link_loop,     // a link to itself
	own_stdout,    // a link to /proc/self/fd/1, the stdout of whoever opens it
	own_stderr,    // a link to /proc/self/fd/2
};

// Makes ./tavix in the case's working directory, holding bytes where it is
// a file.
void make_tavix(const Scratch &s, Tavix kind, const std::string &bytes = {});

// Checks what every run must leave: ./tavix as make_tavix made it (its
// bytes, where the runner may read them), and nothing new beside it.
void expect_tavix_kept(const Scratch &s, Tavix kind, const std::string &bytes = {});

enum class Stdout {
	file,        // the file Scratch::out
	dev_full,    // /dev/full
	closed,      // no descriptor 1 at all
	broken_pipe, // a pipe with no reader left
	pipe,        // a pipe the case reads from
};

struct Child {
	// The command; none is the program under test, as target_command runs it.
	std::vector<std::string> argv{};
	Stdout out = Stdout::file;
	bool close_stderr = false;
	// Signals ignored in the child; every other signal is at its default.
	std::vector<int> ignored{};
	std::vector<std::pair<int, rlim_t>> limits{};
	// Without root's rights to read and write any file whatever its mode
	// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), which nothing it executes
	// gets back. A row that asks for it skips where dac_override_kept()
	// gives a reason.
	bool without_dac_override = false;
	mode_t umask = 022;
	// For Stdout::pipe: a write of this many bytes must wait on the pipe.
	// The pipe is then the smallest the kernel makes, one page; where that
	// page would take such a write whole, it starts full of filler, which
	// the reader gets first and run() takes off what it read.
	size_t must_wait = 0;
	// For Stdout::pipe: whether it starts full with O_NONBLOCK set.
	bool pipe_full_nonblocking = false;
	// How long it may run before it counts as hung.
	std::chrono::seconds time_limit{10};
};

struct Result {
	std::string out, err;
	std::string how;   // "exit N", "signal NAME" or "hung"
	size_t filler = 0; // what the pipe held before the child wrote
};

// The kernel's page size, and what the smallest pipe it makes holds: one
// page, 4 KiB on most kernels, 16 or 64 KiB on some.
size_t page_size();
size_t small_pipe_capacity();

// Runs while the child does, given its pid and, when stdout is a pipe, the
// read end (else -1). It returns what it read from the pipe; it may close
// the pipe early, setting the descriptor to -1.
using During = std::function<std::string(pid_t child, int &out_fd)>;

// How a reader takes a pipe: at most chunk bytes a read, with a pause after
// each.
struct Pace {
	size_t chunk = 4096;
	std::chrono::milliseconds pause{};
};

// Everything a pipe gives until its writers are gone, or the time limit.
std::string read_to_end(int fd, Pace pace = {});

// Runs the child to its end. With no `during`, a pipe on stdout is read to
// its end. A child that hangs is killed, so a hang fails the case; one that
// cannot be set up as asked, or whose command cannot be executed, throws
// with the step that failed.
Result run(const Scratch &s, const Child &c, const During &during = {});

// Byte i is i mod 256.
std::string pattern(int n);
// The listing of any bytes, with each signed value worked out by arithmetic,
// not by a cast as the program does it.
std::string listing_of(const std::string &bytes);

// The README's worked example, its listing written out by hand.
struct Example {
	std::string bytes, listing;
};
inline const Example worked_example{{'\x41', '\x00', '\xff', '\x0a'}, "0 65\n1 0\n2 -1\n3 10\n"};

// strerror's text for err, as the C library that bytelist is linked with
// words it: musl and glibc differ.
std::string reason(int err);

// The ELF header's class and machine, as "CLASS/MACHINE" in the table of
// targets, or "not ELF".
std::string elf_machine(const std::filesystem::path &program);

// What readelf -SW says of a program's sections, and whether a section of
// that name is among them.
std::string sections(const Scratch &s, const std::filesystem::path &program);
bool has_section(const std::string &readelf, std::string_view name);

// One run of bytelist as a row of a table: the ./tavix it finds, how it is
// started, and what it must print and how it must end.
struct Case {
	const char *name;
	std::string input{};
	Tavix tavix = Tavix::file;
	std::vector<std::string> args{};
	Stdout out = Stdout::file;
	std::vector<int> ignored{};
	std::string want_out{};
	std::string want_err{};
	std::string want_how = "exit 0";
};

void PrintTo(const Case &c, std::ostream *os);

// Runs the case and checks stdout, stderr, the end, and that ./tavix is
// kept.
void check_case(const Case &c);

template <class T> std::string case_name(const testing::TestParamInfo<T> &info)
{
	return info.param.name;
}
