// The built executable itself: what cmake --install makes of it, and the
// hardening readelf can see in it.
#include "harness.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <regex>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string_view runtime = BYTELIST_RUNTIME;

// What cmake --install puts in a prefix works from there, with the modes of
// a system directory whatever the umask: 022 and 002 are Debian's defaults
// (002 for a user with a group of their own), 027 and 077 stricter sites',
// whose umask would mask the directories' modes.
TEST(Install, IntoPrefix)
{
	Scratch s;
	const mode_t masks[] = {077, 027, 022, 002};
	fs::path prefix;
	for (const mode_t mask : masks) {
		std::array<char, 16> name{};
		(void)snprintf(name.data(), name.size(), "prefix-%03o", static_cast<unsigned>(mask));
		prefix = s.root / name.data();
		// Named by its component, the install keeps its own manifest and
		// leaves install_manifest.txt to the user's own install.
		const Result install =
			run(s, Child{.argv = {BYTELIST_CMAKE_COMMAND, "--install", BYTELIST_BUILD_DIR,
					      "--component", "Unspecified", "--prefix", prefix},
				     .umask = mask});
		ASSERT_EQ(install.how, "exit 0") << install.out << install.err;
		for (const auto &entry : fs::recursive_directory_iterator(prefix)) {
			const bool searchable =
				entry.is_directory() || entry.path() == prefix / "bin/bytelist";
			const auto mode = static_cast<unsigned>(entry.status().permissions());
			EXPECT_EQ(mode, searchable ? 0755U : 0644U)
				<< entry.path() << " has mode " << std::oct << mode << " under umask "
				<< mask;
		}
		EXPECT_EQ(static_cast<unsigned>(fs::status(prefix).permissions()), 0755U)
			<< prefix << ", made by the install, under umask " << std::oct << mask;
	}

	spit(s.tavix(), std::string("\x41\x00\xff\x0a", 4));
	const Result r = run(s, Child{.argv = target_command(prefix / "bin/bytelist")});
	EXPECT_EQ(r.out, "0 65\n1 0\n2 -1\n3 10\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.how, "exit 0");
	EXPECT_NE(slurp(prefix / "share/man/man1/bytelist.1").find("\"bytelist " BYTELIST_VERSION "\""),
		  std::string::npos)
		<< "the manual page does not name the version";
	EXPECT_EQ(slurp(prefix / "share/doc/bytelist/LICENSE"),
		  slurp(fs::path(BYTELIST_SOURCE_DIR) / "LICENSE"));
	// The static program holds the C library's code, and its notice, as
	// the library's package has it, goes with it.
	const std::string_view copyright = BYTELIST_RUNTIME_COPYRIGHT;
	if (!copyright.empty()) {
		std::string notice = slurp(copyright);
		notice.erase(notice.find_last_not_of('\n') + 1);
		ASSERT_FALSE(notice.empty());
		EXPECT_NE(slurp(prefix / "share/doc/bytelist/NOTICE").find(notice), std::string::npos)
			<< "no notice of " << copyright << " beside the licence";
	}
}

// The README's install and uninstall, from a build of this source of its
// own, so that the user's install record in the suite's build is left
// alone: afterwards the tree is as it was before the install, whatever the
// prefix is called and whatever was there already. A file the uninstall
// cannot remove, or one already gone, is named and fails the run, which
// still removes all else; once the cause is mended, a second run finishes.
enum class Hitch { none, file_gone, directory_read_only };

struct UninstallCase {
	const char *name;
	const char *prefix; // under the case's tree
	// What is there before the install: directories, or files where the
	// name ends in "file".
	std::vector<std::string> there{};
	Hitch hitch = Hitch::none;
};

const UninstallCase uninstall_cases[] = {
	{.name = "new_prefix_with_spaces", .prefix = "my programs/for me"},
	{.name = "existing_directories_stay",
	 .prefix = "usr/local",
	 .there = {"usr/local/bin", "usr/local/share/man/man1", "usr/local/share/doc/other/file"}},
	{.name = "file_gone_already", .prefix = "opt/bytelist", .hitch = Hitch::file_gone},
	{.name = "directory_read_only", .prefix = "opt/by tes", .hitch = Hitch::directory_read_only},
};

void PrintTo(const UninstallCase &c, std::ostream *os)
{
	*os << c.name;
}

// Every path under root, directories marked with a slash, sorted.
std::vector<std::string> tree(const fs::path &root)
{
	std::vector<std::string> paths;
	std::transform(fs::recursive_directory_iterator(root), fs::recursive_directory_iterator(),
		       std::back_inserter(paths), [&root](const fs::directory_entry &entry) {
			       return fs::relative(entry.path(), root).string() +
				      (entry.is_directory() ? "/" : "");
		       });
	std::sort(paths.begin(), paths.end());
	return paths;
}

// One build for every row, configured and built on first use, for the
// target of the suite's own build and with its compilers (the cache the
// build wrote for it); empty if that failed.
const fs::path &own_build()
{
	static const Scratch s;
	static const fs::path dir = [] {
		fs::path d = s.root / "build";
		const std::vector<std::string> steps[] = {
			{BYTELIST_CMAKE_COMMAND, "-C", BYTELIST_OWN_BUILD_CACHE, "-S", BYTELIST_SOURCE_DIR,
			 "-B", d, "-DBUILD_TESTING=OFF"},
			{BYTELIST_CMAKE_COMMAND, "--build", d},
		};
		for (const auto &argv : steps) {
			const Result r = run(s, Child{.argv = argv, .time_limit = std::chrono::seconds(300)});
			if (r.how != "exit 0") {
				ADD_FAILURE() << argv[1] << " " << argv[2] << ": " << r.how << "\n"
					      << r.out << r.err;
				return fs::path();
			}
		}
		return d;
	}();
	return dir;
}

class Uninstall : public testing::TestWithParam<UninstallCase> {};

TEST_P(Uninstall, LeavesTheTreeAsItWas)
{
	const UninstallCase &c = GetParam();
	Scratch s;
	const fs::path root = s.root / "tree";
	fs::create_directory(root);
	for (const auto &path : c.there) {
		if (path.ends_with("file")) {
			fs::create_directories((root / path).parent_path());
			spit(root / path, "not bytelist's\n");
		} else {
			fs::create_directories(root / path);
		}
	}
	const std::vector<std::string> before = tree(root);
	const fs::path &build = own_build();
	ASSERT_FALSE(build.empty()) << "no build of its own to install from";
	const fs::path prefix = root / c.prefix;
	const Child install{.argv = {BYTELIST_CMAKE_COMMAND, "--install", build, "--prefix", prefix}};
	// The uninstall runs without root's right to write anywhere, so that a
	// read-only directory stops it whoever runs the suite.
	const Child uninstall{.argv = {BYTELIST_CMAKE_COMMAND, "--build", build, "--target", "uninstall"},
			      .without_dac_override = true,
			      .time_limit = std::chrono::seconds(300)};

	const Result installed = run(s, install);
	ASSERT_EQ(installed.how, "exit 0") << installed.out << installed.err;
	const fs::path program = prefix / "bin/bytelist";
	ASSERT_TRUE(fs::exists(program));
	if (c.hitch == Hitch::file_gone)
		fs::remove(program);
	if (c.hitch == Hitch::directory_read_only)
		fs::permissions(program.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

	const Result first = run(s, uninstall);
	if (c.hitch == Hitch::none) {
		EXPECT_EQ(first.how, "exit 0") << first.out << first.err;
	} else {
		EXPECT_NE(first.how, "exit 0") << first.out << first.err;
		const std::string why =
			c.hitch == Hitch::file_gone ? " is gone already" : ": Permission denied";
		EXPECT_NE(first.err.find(program.string()), std::string::npos) << first.err;
		EXPECT_NE(first.err.find(why), std::string::npos) << first.err;
		// All else it could remove is gone.
		EXPECT_FALSE(fs::exists(prefix / "share/man/man1/bytelist.1"));
		EXPECT_FALSE(fs::exists(prefix / "share/doc/bytelist"));
	}
	// A file gone already leaves nothing to mend; a read-only directory is
	// made writable again.
	if (c.hitch == Hitch::directory_read_only) {
		fs::permissions(program.parent_path(), fs::perms::owner_all);
		const Result second = run(s, uninstall);
		EXPECT_EQ(second.how, "exit 0") << second.out << second.err;
	}
	EXPECT_EQ(tree(root), before);
	EXPECT_FALSE(fs::exists(build / "install_record.txt")) << "the record outlived the uninstall";
}

INSTANTIATE_TEST_SUITE_P(Install, Uninstall, testing::ValuesIn(uninstall_cases), case_name<UninstallCase>);

// A static build needs nothing at run time and keeps the usual hardening: a
// position-independent image, read-only relocations resolved at start, a
// stack that cannot run code, and the stack protector's check linked in.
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
	{"stack_protector", "-sW", R"(\s__stack_chk_fail\b)", true},
};

void PrintTo(const ElfCase &c, std::ostream *os)
{
	*os << c.name;
}

class Executable : public testing::TestWithParam<ElfCase> {};

TEST_P(Executable, Readelf)
{
	if (runtime == "glibc-dynamic")
		GTEST_SKIP() << "linked dynamically, for the sanitizers";
	const ElfCase &c = GetParam();
	Scratch s;
	const Result r = run(s, Child{.argv = {"readelf", c.readelf_option, bytelist()}});
	ASSERT_EQ(r.how, "exit 0") << r.err;
	const bool found = std::regex_search(r.out, std::regex(c.pattern));
	EXPECT_EQ(found, c.present) << c.pattern << " in\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Hardened, Executable, testing::ValuesIn(elf_cases), case_name<ElfCase>);

// The machine code is the target's, whichever machine built it: the class
// and machine of the ELF header, as "CLASS/MACHINE" in the table of targets.
TEST(Executable, BuiltForTheTarget)
{
	const std::string header = slurp(bytelist()).substr(0, 20);
	ASSERT_EQ(header.size(), 20U);
	ASSERT_EQ(header.substr(0, 4), "\x7f"
				       "ELF");
	const auto byte = [&header](size_t i) {
		return static_cast<unsigned>(static_cast<unsigned char>(header[i]));
	};
	const unsigned bits = byte(4) == 1 ? 32 : byte(4) == 2 ? 64 : 0;
	// e_machine, two bytes in the byte order of EI_DATA (1 little, 2 big).
	const unsigned machine = byte(5) == 1 ? byte(18) | byte(19) << 8 : byte(18) << 8 | byte(19);
	EXPECT_EQ(std::to_string(bits) + "/" + std::to_string(machine), BYTELIST_ELF);
}

// Every LOAD segment is aligned to the largest page the target's kernels
// use, so the program loads on all of them, not only on 4 KiB pages.
TEST(Executable, LoadsOnEveryPageSize)
{
	Scratch s;
	const Result r = run(s, Child{.argv = {"readelf", "-lW", bytelist()}});
	ASSERT_EQ(r.how, "exit 0") << r.err;
	const unsigned long want = std::stoul(BYTELIST_ALIGN, nullptr, 16);
	static const std::regex load(R"(\n\s+LOAD\s.*\s0x([0-9a-f]+)\n)");
	int segments = 0;
	for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), load); it != std::sregex_iterator();
	     ++it) {
		segments++;
		EXPECT_GE(std::stoul((*it)[1].str(), nullptr, 16), want) << (*it)[0].str();
	}
	EXPECT_GT(segments, 0) << r.out;
}

// Not one object of glibc's went into the musl build.
TEST(Executable, MuslBuildHoldsNoGlibc)
{
	if (runtime != "musl-static")
		GTEST_SKIP() << "linked against glibc";
	Scratch s;
	const Result r = run(s, Child{.argv = {"strings", "-a", bytelist()}});
	ASSERT_EQ(r.how, "exit 0") << r.err;
	ASSERT_NE(r.out.find("./tavix"), std::string::npos) << "strings read nothing of the program";
	EXPECT_FALSE(std::regex_search(r.out, std::regex("glibc|GLIBC"))) << r.out;
}

} // namespace
