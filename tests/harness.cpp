#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

std::string slurp(const fs::path &p)
{
	std::ifstream in(p, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path &p, const std::string &bytes)
{
	std::ofstream(p, std::ios::binary) << bytes;
}

// Under GoogleTest's TempDir(): TEST_TMPDIR, which ctest sets to a directory
// of the build tree, else TMPDIR, else /tmp.
Scratch::Scratch()
{
	const fs::path parent = testing::TempDir();
	fs::create_directories(parent);
	std::string tmpl = (parent / "bytelist.XXXXXX").string();
	if (mkdtemp(tmpl.data()) == nullptr)
		throw std::runtime_error("mkdtemp " + tmpl + ": " + std::strerror(errno));
	root = tmpl;
	work = root / "work";
	out = root / "out";
	err = root / "err";
	fs::create_directory(work);
}

Scratch::~Scratch()
{
	std::error_code ignored;
	fs::remove_all(root, ignored);
}

std::vector<std::string> Scratch::work_entries() const
{
	std::vector<std::string> names;
	std::transform(fs::directory_iterator(work), fs::directory_iterator(), std::back_inserter(names),
		       [](const fs::directory_entry &e) { return e.path().filename().string(); });
	std::sort(names.begin(), names.end());
	return names;
}

namespace {

// What the environment names, or nullptr.
const char *chosen(const char *variable)
{
	const char *value = std::getenv(variable);
	return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

// The environment's choice, or the build's; absolute, since each child runs
// in a directory of its own.
const std::string &bytelist()
{
	static const std::string path = [] {
		const char *program = chosen("BYTELIST_PROGRAM");
		return fs::absolute(program != nullptr ? program : BYTELIST_PATH).string();
	}();
	return path;
}

const std::string &strerror_helper()
{
	static const std::string path = [] {
		const char *helper = chosen("BYTELIST_STRERROR");
		return fs::absolute(helper != nullptr ? helper : BYTELIST_STRERROR_PATH).string();
	}();
	return path;
}

std::string without_symbols()
{
	static const std::string why = [] {
		if (chosen("BYTELIST_PROGRAM") == nullptr)
			return std::string();
		const Scratch s;
		if (has_section(sections(s, bytelist()), ".symtab"))
			return std::string();
		return bytelist() + " has no symbol table: it was stripped, as an installed program is";
	}();
	return why;
}

std::vector<std::string> target_command(const std::string &program)
{
	std::vector<std::string> argv;
	std::istringstream words(emulator);
	std::copy(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>(),
		  std::back_inserter(argv));
	argv.push_back(program);
	return argv;
}

namespace {

constexpr auto time_limit = std::chrono::seconds(10);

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

// Root's rights to read, write and search any file whatever its mode; every
// capability number here is below 32, in the first word of each set.
constexpr int dac_capabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
constexpr uint32_t dac_mask = 1U << CAP_DAC_OVERRIDE | 1U << CAP_DAC_READ_SEARCH;
constexpr uint32_t setpcap_bit = 1U << CAP_SETPCAP;

// What the kernel says this process holds of those rights. Only system
// calls, so the child may ask between fork and exec.
struct DacRights {
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
	// Those of them in the bounding set, which exec grants to root.
	uint32_t bounding = 0;
	// Whether PR_SET_NO_NEW_PRIVS is set, or could be (Linux 3.5 on).
	bool no_new_privs = false, no_new_privs_known = false;
	// The call that failed, and its errno, if one did.
	const char *failed = nullptr;
	int err = 0;

	bool held() const
	{
		return ((sets[0].effective | sets[0].permitted | sets[0].inheritable) & dac_mask) != 0;
	}
	bool may_drop_bounding() const { return (sets[0].effective & setpcap_bit) != 0; }
};

DacRights dac_rights()
{
	DacRights r;
	if (syscall(SYS_capget, &r.header, r.sets) != 0) {
		r.err = errno;
		r.failed = "capget";
		return r;
	}
	for (const int cap : dac_capabilities) {
		const int there = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
		if (there < 0) {
			r.err = errno;
			r.failed = "prctl PR_CAPBSET_READ";
			return r;
		}
		if (there == 1)
			r.bounding |= 1U << cap;
	}
	const int nnp = prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0);
	r.no_new_privs_known = nnp >= 0;
	r.no_new_privs = nnp == 1;
	return r;
}

// Where a step of the child's set-up failed, for run() to report.
struct SetupFailure {
	int err;
	char step[60];
};

// Takes root's rights to any file away from the child and from whatever it
// executes, dropping only what the kernel says is there: dropping a
// capability from the bounding set takes CAP_SETPCAP even where it is not
// in it, and a runner without capabilities has none to drop. Lowering the
// permitted and inheritable sets takes no privilege, and lowers the ambient
// set with them. What stays in the bounding set, for want of CAP_SETPCAP,
// no_new_privs keeps exec from granting, to root or by a set-user-ID
// program alike. Returns the step that failed, or nullptr.
const char *drop_dac_capabilities(int &err)
{
	DacRights r = dac_rights();
	if (r.failed != nullptr) {
		err = r.err;
		return r.failed;
	}
	if (r.may_drop_bounding())
		for (const int cap : dac_capabilities)
			if ((r.bounding & 1U << cap) != 0 && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
				err = errno;
				return "prctl PR_CAPBSET_DROP";
			}
	if (r.held()) {
		r.sets[0].effective &= ~dac_mask;
		r.sets[0].permitted &= ~dac_mask;
		r.sets[0].inheritable &= ~dac_mask;
		if (syscall(SYS_capset, &r.header, r.sets) != 0) {
			err = errno;
			return "capset";
		}
	}
	r = dac_rights();
	if (r.failed != nullptr) {
		err = r.err;
		return r.failed;
	}
	if (r.bounding != 0 && !r.no_new_privs && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
		err = errno;
		return "prctl PR_SET_NO_NEW_PRIVS";
	}
	// What the kernel says now: none of them held, none exec could grant.
	r = dac_rights();
	err = r.err;
	if (r.failed != nullptr)
		return r.failed;
	if (r.held() || (r.bounding != 0 && !r.no_new_privs))
		return "CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH still there after the drop";
	for (const int cap : dac_capabilities)
		if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0) == 1)
			return "CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH still ambient after the drop";
	return nullptr;
}

// Puts fd on target and closes the original.
bool move_fd(int fd, int target)
{
	return fd >= 0 && (fd == target || (dup2(fd, target) == target && close(fd) == 0));
}

// Every signal at its default but the ignored ones, and none blocked, so the
// child starts the same whatever the test runner inherited.
bool set_signals(const std::vector<int> &ignored)
{
	for (int sig = 1; sig < NSIG; sig++)
		if (sig != SIGKILL && sig != SIGSTOP)
			(void)signal(sig, SIG_DFL);
	for (int sig : ignored)
		if (signal(sig, SIG_IGN) == SIG_ERR)
			return false;
	sigset_t none;
	return sigemptyset(&none) == 0 && sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

bool set_stdout(const Scratch &s, Stdout out, int pipe_write_end)
{
	switch (out) {
	case Stdout::file:
		return move_fd(open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
	case Stdout::dev_full: return move_fd(open("/dev/full", O_WRONLY), STDOUT_FILENO);
	case Stdout::closed: return close(STDOUT_FILENO) == 0;
	case Stdout::broken_pipe:
	case Stdout::pipe: return dup2(pipe_write_end, STDOUT_FILENO) == STDOUT_FILENO;
	}
	return false;
}

// Tells run() which step failed, and ends the child before its exec.
[[noreturn]] void give_up(int report_fd, const char *step, int err)
{
	SetupFailure f{err, {}};
	for (size_t i = 0; step[i] != '\0' && i + 1 < sizeof f.step; i++)
		f.step[i] = step[i];
	// Where the report cannot be written there is no one to tell.
	if (write(report_fd, &f, sizeof f) != static_cast<ssize_t>(sizeof f))
		_exit(127);
	_exit(127);
}

// The child's ends of its pipes: its stdout, where Stdout is a pipe (else
// -1), and where it reports a step that failed.
struct ChildEnds {
	int out, report;
};

// Only async-signal-safe calls between fork and exec: a step that fails is
// reported on ends.report, which exec closes.
[[noreturn]] void exec_child(const Scratch &s, const Child &c, const ChildEnds &ends, char *const argv[],
			     char *const envp[])
{
	const int report_fd = ends.report;
	if (chdir(s.work.c_str()) != 0)
		give_up(report_fd, "chdir to the working directory", errno);
	if (!set_signals(c.ignored))
		give_up(report_fd, "signal dispositions", errno);
	(void)umask(c.umask);
	// Never the runner's stdin: a closed descriptor 0 would be reused.
	if (!move_fd(open("/dev/null", O_RDONLY), STDIN_FILENO))
		give_up(report_fd, "stdin from /dev/null", errno);
	if (!set_stdout(s, c.out, ends.out))
		give_up(report_fd, "stdout", errno);
	if (c.close_stderr ? close(STDERR_FILENO) != 0
			   : !move_fd(open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO))
		give_up(report_fd, "stderr", errno);
	for (const auto &[resource, value] : c.limits) {
		const rlimit limit{value, value};
		if (setrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0)
			give_up(report_fd, "setrlimit", errno);
	}
	if (c.without_dac_override) {
		int err = 0;
		if (const char *step = drop_dac_capabilities(err))
			give_up(report_fd, step, err);
	}
	execvpe(argv[0], argv, envp);
	give_up(report_fd, "execvpe", errno);
}

constexpr char filler_byte = 'x';

// The pipe shrunk to the least the kernel allows (it rounds up to a page),
// and what it then holds.
size_t shrink_pipe(int fd)
{
	if (fcntl(fd, F_SETPIPE_SZ, static_cast<int>(page_size())) < 0)
		throw std::runtime_error("F_SETPIPE_SZ failed");
	const int capacity = fcntl(fd, F_GETPIPE_SZ);
	if (capacity <= 0)
		throw std::runtime_error("F_GETPIPE_SZ failed");
	return static_cast<size_t>(capacity);
}

// A pipe on the child's stdout, as the case asks for it; returns how many
// bytes of filler it starts with.
size_t make_pipe(const Child &c, int fds[2])
{
	if (pipe2(fds, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	size_t filler = 0;
	if (c.must_wait > 0) {
		const size_t capacity = shrink_pipe(fds[1]);
		// The kernel copies a write a page at a time, and one no longer
		// than the free room goes in whole: filled, the pipe makes any
		// write wait. Then no write shorter than a page is cut short.
		if (capacity >= c.must_wait) {
			const std::string bytes(capacity, filler_byte);
			if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
				throw std::runtime_error("cannot fill the pipe");
			filler = capacity;
		}
	}
	if (c.pipe_full_nonblocking) {
		if (fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0)
			throw std::runtime_error("O_NONBLOCK failed");
		const std::string bytes(page_size(), filler_byte);
		while (write(fds[1], bytes.data(), bytes.size()) > 0)
			;
	}
	return filler;
}

std::string wait_for(pid_t pid, std::chrono::seconds limit)
{
	int status = 0;
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			return "hung";
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (WIFEXITED(status))
		return "exit " + std::to_string(WEXITSTATUS(status));
	return "signal "s + sigabbrev_np(WTERMSIG(status));
}

// The pipe a child reports on, its write end above the standard
// descriptors, which the child moves its own onto.
bool report_pipe(int ends[2])
{
	if (pipe2(ends, O_CLOEXEC) != 0)
		return false;
	const int high = fcntl(ends[1], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	close(ends[1]);
	ends[1] = high;
	if (high >= 0)
		return true;
	close(ends[0]);
	return false;
}

// What the child reported before its exec, read until the exec closes its
// end; empty if it reported nothing. Closes fd.
std::string setup_failure(int fd)
{
	SetupFailure failure{};
	ssize_t got = 0;
	do
		got = read(fd, &failure, sizeof failure);
	while (got < 0 && errno == EINTR);
	const int read_err = errno;
	close(fd);
	if (got == 0)
		return "";
	if (got < 0)
		return "its report cannot be read: "s + std::strerror(read_err);
	if (got != static_cast<ssize_t>(sizeof failure))
		return "its report was cut short";
	failure.step[sizeof failure.step - 1] = '\0';
	return failure.err == 0 ? std::string(failure.step)
				: failure.step + ": "s + std::strerror(failure.err);
}

} // namespace

std::string dac_override_kept()
{
	static const std::string why = [] {
		const DacRights r = dac_rights();
		if (r.failed != nullptr)
			return "the kernel does not say which capabilities the runner holds: "s + r.failed +
			       ": " + std::strerror(r.err);
		if (r.bounding != 0 && !r.may_drop_bounding() && !r.no_new_privs_known)
			return "CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH is in the bounding set, where only "
			       "CAP_SETPCAP, which the runner lacks, drops it, and this kernel has no "
			       "PR_SET_NO_NEW_PRIVS to stop exec granting it"s;
		return std::string();
	}();
	return why;
}

size_t page_size()
{
	static const size_t size = [] {
		const long n = sysconf(_SC_PAGESIZE);
		if (n <= 0)
			throw std::runtime_error("no page size");
		return static_cast<size_t>(n);
	}();
	return size;
}

size_t small_pipe_capacity()
{
	static const size_t capacity = [] {
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			throw std::runtime_error("pipe failed");
		const size_t n = shrink_pipe(fds[1]);
		close(fds[0]);
		close(fds[1]);
		return n;
	}();
	return capacity;
}

std::string read_to_end(int fd, Pace pace)
{
	std::string got;
	const auto deadline = std::chrono::steady_clock::now() + time_limit;
	std::string buf(pace.chunk, '\0');
	while (std::chrono::steady_clock::now() < deadline) {
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, 100) <= 0)
			continue;
		const ssize_t n = read(fd, buf.data(), buf.size());
		if (n <= 0)
			break;
		got.append(buf, 0, static_cast<size_t>(n));
		std::this_thread::sleep_for(pace.pause);
	}
	return got;
}

Result run(const Scratch &s, const Child &c, const During &during)
{
	const std::vector<std::string> command = c.argv.empty() ? target_command(bytelist()) : c.argv;
	const std::vector<char *> argv = exec_array(command);
	const std::vector<char *> envp = exec_array(child_environment());
	const bool piped = c.out == Stdout::pipe || c.out == Stdout::broken_pipe;
	int fds[2] = {-1, -1};
	Result r;
	if (piped)
		r.filler = make_pipe(c, fds);
	// No reader is left on a broken pipe: the write end is all the child gets.
	if (c.out == Stdout::broken_pipe) {
		close(fds[0]);
		fds[0] = -1;
	}
	int report[2] = {-1, -1};
	if (!report_pipe(report)) {
		for (const int fd : fds)
			if (fd >= 0)
				close(fd);
		throw std::runtime_error("no pipe for the child's report");
	}
	const pid_t pid = fork();
	if (pid == 0)
		exec_child(s, c, ChildEnds{fds[1], report[1]}, argv.data(), envp.data());
	close(report[1]);
	if (fds[1] >= 0)
		close(fds[1]);
	if (pid < 0) {
		close(report[0]);
		throw std::runtime_error("fork failed");
	}
	if (const std::string failed = setup_failure(report[0]); !failed.empty()) {
		waitpid(pid, nullptr, 0);
		if (fds[0] >= 0)
			close(fds[0]);
		throw std::runtime_error("the child that runs " + command.front() +
					 " failed before its exec: " + failed);
	}

	std::string piped_out;
	if (during)
		piped_out = during(pid, fds[0]);
	else if (c.out == Stdout::pipe)
		piped_out = read_to_end(fds[0]);
	r.how = wait_for(pid, c.time_limit);
	if (fds[0] >= 0)
		close(fds[0]);
	// The filler came first; what follows it is the child's.
	const size_t taken = std::min(r.filler, piped_out.size());
	if (piped_out.compare(0, taken, std::string(taken, filler_byte)) == 0)
		piped_out.erase(0, taken);
	r.out = c.out == Stdout::file ? slurp(s.out) : piped_out;
	r.err = slurp(s.err);
	return r;
}

std::string pattern(int n)
{
	std::string s;
	for (int i = 0; i < n; i++)
		s += static_cast<char>(static_cast<unsigned char>(i % 256));
	return s;
}

std::string listing_of(const std::string &bytes)
{
	std::string s;
	for (size_t i = 0; i < bytes.size(); i++) {
		const int b = static_cast<unsigned char>(bytes[i]);
		s += std::to_string(i) + " " + std::to_string(b < 128 ? b : b - 256) + "\n";
	}
	return s;
}

std::string reason(int err)
{
	static std::map<int, std::string> known;
	auto it = known.find(err);
	if (it == known.end()) {
		Scratch s;
		// By name: the number is this machine's, and the target's may differ.
		const char *name = strerrorname_np(err);
		if (name == nullptr)
			throw std::runtime_error("no name for errno " + std::to_string(err));
		Child helper{.argv = target_command(strerror_helper())};
		helper.argv.emplace_back(name);
		const Result r = run(s, helper);
		if (r.how != "exit 0" || r.out.empty() || r.out.back() != '\n')
			throw std::runtime_error("the strerror helper failed: " + r.how + " " + r.err);
		it = known.emplace(err, r.out.substr(0, r.out.size() - 1)).first;
	}
	return it->second;
}

std::string elf_machine(const fs::path &program)
{
	const std::string header = slurp(program).substr(0, 20);
	if (header.size() < 20 || header.substr(0, 4) != "\x7f"
							 "ELF")
		return "not ELF";
	const auto byte = [&header](size_t i) {
		return static_cast<unsigned>(static_cast<unsigned char>(header[i]));
	};
	const unsigned bits = byte(4) == 1 ? 32 : byte(4) == 2 ? 64 : 0;
	// e_machine, two bytes in the byte order of EI_DATA (1 little, 2 big).
	const unsigned machine = byte(5) == 1 ? byte(18) | byte(19) << 8 : byte(18) << 8 | byte(19);
	return std::to_string(bits) + "/" + std::to_string(machine);
}

std::string sections(const Scratch &s, const fs::path &program)
{
	const Result r = run(s, Child{.argv = {"readelf", "-SW", program}});
	EXPECT_EQ(r.how, "exit 0") << r.err;
	return r.out;
}

bool has_section(const std::string &readelf, std::string_view name)
{
	std::istringstream lines(readelf);
	for (std::string line; std::getline(lines, line);) {
		// "  [Nr] Name Type ...": the name is the first word after the number.
		const size_t number_end = line.find(']');
		if (number_end == std::string::npos)
			continue;
		std::istringstream words(line.substr(number_end + 1));
		std::string first;
		if (words >> first && first == name)
			return true;
	}
	return false;
}

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

void make_tavix(const Scratch &s, Tavix kind, const std::string &bytes)
{
	const fs::path tavix = s.tavix();
	switch (kind) {
	case Tavix::file: spit(tavix, bytes); break;
	case Tavix::read_only:
		spit(tavix, bytes);
		fs::permissions(tavix,
				fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
		break;
	case Tavix::unreadable:
		spit(tavix, bytes);
		fs::permissions(tavix, fs::perms::none);
		break;
	case Tavix::missing: break;
	case Tavix::directory: fs::create_directory(tavix); break;
	case Tavix::fifo:
		if (mkfifo(tavix.c_str(), 0600) != 0)
			throw std::runtime_error("mkfifo " + tavix.string() + ": " + std::strerror(errno));
		break;
	case Tavix::proc_self_mem: fs::create_symlink("/proc/self/mem", tavix); break;
	case Tavix::dangling_link: fs::create_symlink("nowhere", tavix); break;
	case Tavix::link_loop: fs::create_symlink("tavix", tavix); break;
	case Tavix::own_stdout: fs::create_symlink("/proc/self/fd/1", tavix); break;
	case Tavix::own_stderr: fs::create_symlink("/proc/self/fd/2", tavix); break;
	}
}

void expect_tavix_kept(const Scratch &s, Tavix kind, const std::string &bytes)
{
	std::vector<std::string> made;
	if (kind != Tavix::missing)
		made.emplace_back("tavix");
	EXPECT_EQ(s.work_entries(), made) << "the run changed what its working directory holds";
	// An unreadable file is the runner's to read only as root.
	if (kind == Tavix::file || kind == Tavix::read_only) {
		EXPECT_EQ(slurp(s.tavix()), bytes) << "./tavix was changed";
	}
}

void check_case(const Case &c)
{
	if (c.tavix == Tavix::unreadable)
		if (const std::string why = dac_override_kept(); !why.empty())
			GTEST_SKIP() << why << ": root would read ./tavix";
	Scratch s;
	make_tavix(s, c.tavix, c.input);
	Child child{.argv = target_command(bytelist()),
		    .out = c.out,
		    .ignored = c.ignored,
		    .without_dac_override = c.tavix == Tavix::unreadable};
	child.argv.insert(child.argv.end(), c.args.begin(), c.args.end());

	const Result r = run(s, child);

	EXPECT_EQ(r.out, c.want_out);
	EXPECT_EQ(r.err, c.want_err);
	EXPECT_EQ(r.how, c.want_how);
	expect_tavix_kept(s, c.tavix, c.input);
}
