// What cmake --install puts in place, and what the target "uninstall" leaves
// of it. Every row installs from a build of this source of its own, made as
// the suite's build was made (the same target, compilers, toolchain file,
// emulator and C library), so that the suite's own build and its install
// record are left alone. The rows need the build tree the suite was built in,
// and skip with their reason where it is absent.
#include "harness.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string_view build_tree = BYTELIST_BUILD_DIR;

// The build for every row of one run, configured and built on first use;
// empty if that failed.
const fs::path &own_build()
{
	static const Scratch s;
	static const fs::path dir = [] {
		fs::path d = s.root / "build";
		// Configured as the suite's build was, however that was told it (a
		// preset's toolchain file, or dh's cross variables): for its target,
		// with its compiler, emulator and musl, from the cache it wrote.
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

std::string octal(unsigned mode)
{
	std::array<char, 16> text{};
	(void)snprintf(text.data(), text.size(), "%04o", mode);
	return text.data();
}

// Every path under root, a directory's with a slash at its end, and its
// mode in octal.
using Tree = std::map<std::string, std::string>;

Tree tree(const fs::path &root)
{
	Tree paths;
	for (const auto &entry : fs::recursive_directory_iterator(root))
		paths[fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : "")] =
			octal(static_cast<unsigned>(entry.symlink_status().permissions()));
	return paths;
}

// What a row finds before its install: directories, or files where the
// name ends in "file". The directories have mode 0750, which the install
// must not change.
void make_tree(const fs::path &root, const std::vector<std::string> &there)
{
	for (const auto &path : there) {
		if (path.ends_with("file")) {
			fs::create_directories((root / path).parent_path());
			spit(root / path, "not bytelist's\n");
		} else {
			fs::create_directories(root / path);
			fs::permissions(root / path,
					fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
		}
	}
}

// The rows that need the build tree skip where it is absent, as where an
// installed suite runs on another machine. Each runs cmake without root's
// right to write anywhere, so that a read-only directory stops it whoever
// runs the suite.
template <class T> struct BuildTree : testing::TestWithParam<T> {
	void SetUp() override
	{
		if (!fs::is_directory(build_tree))
			GTEST_SKIP() << "needs the build tree " << build_tree << ", which is not here";
		if (const std::string why = dac_override_kept(); !why.empty())
			GTEST_SKIP() << why;
	}
};

// The install, and the uninstall that follows it.
struct InstallCase {
	const char *name;
	// --prefix and DESTDIR as the row gives them: relative, taken against
	// the working directory of cmake --install, or, starting with "/",
	// absolute under that directory. No DESTDIR where it is null.
	const char *prefix;
	const char *destdir = nullptr;
	std::vector<std::string> there{};
	mode_t umask = 022;
	bool strip = false;
	// A directory of those there that the install may not write to: the
	// install fails, as an ordinary user's into /usr/local does, and records
	// nothing.
	const char *read_only = nullptr;
};

// 022 and 002 are Debian's umasks (002 for a user with a group of their
// own), 027 and 077 stricter sites', which would mask the modes of the
// directories the install makes.
const InstallCase install_cases[] = {
	{.name = "absolute_prefix_with_spaces", .prefix = "/my programs/for me"},
	{.name = "relative_prefix", .prefix = "stage/usr"},
	{.name = "relative_destdir", .prefix = "/usr", .destdir = "pkg"},
	{.name = "absolute_destdir_with_spaces", .prefix = "/usr", .destdir = "/the package"},
	{.name = "existing_tree",
	 .prefix = "/usr/local",
	 .there = {"usr/local/bin", "usr/local/share/man/man1", "usr/local/share/doc/other/file"}},
	{.name = "umask_077", .prefix = "/opt/bytelist", .umask = 077},
	{.name = "umask_027", .prefix = "/opt/bytelist", .umask = 027},
	{.name = "umask_002", .prefix = "/opt/bytelist", .umask = 002},
	{.name = "stripped", .prefix = "/usr", .strip = true},
	{.name = "not_writable", .prefix = "/usr/local", .there = {"usr/local"}, .read_only = "usr/local"},
};

void PrintTo(const InstallCase &c, std::ostream *os)
{
	*os << c.name;
}

class Install : public BuildTree<InstallCase> {};

TEST_P(Install, PutsInPlaceAndUninstalls)
{
	const InstallCase &c = GetParam();
	Scratch s;
	const fs::path &build = own_build();
	ASSERT_FALSE(build.empty()) << "no build of its own to install from";
	const fs::path record = build / "install_record.txt";
	// An earlier row that failed half-way may have left its record.
	fs::remove(record);
	make_tree(s.work, c.there);
	if (c.read_only != nullptr)
		fs::permissions(s.work / c.read_only, fs::perms::owner_read | fs::perms::owner_exec);
	const Tree before = tree(s.work);

	// Where the row's paths are: DESTDIR goes before the prefix, made absolute.
	const auto given = [&s](std::string_view path) {
		return path.starts_with("/") ? (s.work / path.substr(1)).string() : std::string(path);
	};
	const auto absolute = [&s](std::string_view path) {
		return path.starts_with("/") ? (s.work / path.substr(1)).string() : (s.work / path).string();
	};
	const fs::path prefix =
		c.destdir == nullptr ? absolute(c.prefix) : absolute(c.destdir) + absolute(c.prefix);

	Child install{.argv = {"env"},
		      .without_dac_override = true,
		      .umask = c.umask,
		      .time_limit = std::chrono::seconds(60)};
	if (c.destdir != nullptr)
		install.argv.push_back("DESTDIR=" + given(c.destdir));
	install.argv.insert(install.argv.end(),
			    {BYTELIST_CMAKE_COMMAND, "--install", build, "--prefix", given(c.prefix)});
	if (c.strip)
		install.argv.emplace_back("--strip");
	// The uninstall runs without root's right to write anywhere too.
	const Child uninstall{.argv = {BYTELIST_CMAKE_COMMAND, "--build", build, "--target", "uninstall"},
			      .without_dac_override = true,
			      .time_limit = std::chrono::seconds(300)};

	const Result installed = run(s, install);
	if (c.read_only != nullptr) {
		EXPECT_NE(installed.how, "exit 0") << installed.out << installed.err;
		EXPECT_NE(installed.err.find("cannot create directory"), std::string::npos) << installed.err;
		EXPECT_EQ(tree(s.work), before);
		EXPECT_FALSE(fs::exists(record)) << "a failed install left a record:\n" << slurp(record);
		fs::permissions(s.work / c.read_only, fs::perms::owner_all);
		return;
	}
	ASSERT_EQ(installed.how, "exit 0") << installed.out << installed.err;

	// What was there is there still, with its mode; all that is new is
	// the install's, with the modes of a system directory whatever the
	// umask, and the record names each path of it.
	const Tree after = tree(s.work);
	std::vector<std::string> made;
	std::vector<std::string> files;
	for (const auto &[path, mode] : before)
		EXPECT_EQ(after.count(path) == 1 ? after.at(path) : "gone", mode) << path;
	for (const auto &[path, mode] : after) {
		if (before.count(path) == 1)
			continue;
		const bool directory = path.ends_with("/");
		const fs::path full = s.work / path;
		const bool program = full == prefix / "bin/bytelist";
		EXPECT_EQ(mode, directory || program ? "0755" : "0644")
			<< path << " under umask " << octal(c.umask);
		const std::string absolute_path = directory ? full.parent_path().string() : full.string();
		made.push_back((directory ? "dir " : "file ") + absolute_path);
		if (!directory)
			files.push_back(fs::relative(full, prefix).string());
	}
	std::vector<std::string> want_files = {"bin/bytelist", "share/doc/bytelist/LICENSE",
					       "share/man/man1/bytelist.1"};
	// The static program holds the C library's code, and its notice, as the
	// library's package has it, goes with it.
	constexpr std::string_view copyright = BYTELIST_RUNTIME_COPYRIGHT;
	if constexpr (!copyright.empty())
		want_files.emplace_back("share/doc/bytelist/NOTICE");
	std::sort(want_files.begin(), want_files.end());
	std::sort(files.begin(), files.end());
	EXPECT_EQ(files, want_files);
	std::sort(made.begin(), made.end());
	std::string want_record;
	for (const auto &line : made)
		want_record += line + "\n";
	EXPECT_EQ(slurp(record), want_record);

	// The program is the target's, and runs from there.
	const fs::path program = prefix / "bin/bytelist";
	EXPECT_EQ(elf_machine(program), BYTELIST_ELF);
	make_tavix(s, Tavix::file, worked_example.bytes);
	const Result r = run(s, Child{.argv = target_command(program)});
	EXPECT_EQ(r.out, worked_example.listing);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.how, "exit 0");
	fs::remove(s.tavix());
	// --strip strips it of its symbols and the compilers' .comment, as the
	// packages need it; without, it is the build's, byte for byte.
	if (c.strip) {
		const std::string built = sections(s, build / "bytelist");
		const std::string stripped = sections(s, program);
		ASSERT_TRUE(has_section(built, ".symtab") && has_section(built, ".comment")) << built;
		EXPECT_FALSE(has_section(stripped, ".symtab")) << stripped;
		EXPECT_FALSE(has_section(stripped, ".comment")) << stripped;
	} else {
		EXPECT_EQ(slurp(program), slurp(build / "bytelist")) << "the install changed the program";
	}
	EXPECT_NE(slurp(prefix / "share/man/man1/bytelist.1").find("\"bytelist " BYTELIST_VERSION "\""),
		  std::string::npos)
		<< "the manual page does not name the version";
	EXPECT_EQ(slurp(prefix / "share/doc/bytelist/LICENSE"),
		  slurp(fs::path(BYTELIST_SOURCE_DIR) / "LICENSE"));
	if (!copyright.empty()) {
		std::string notice = slurp(copyright);
		notice.erase(notice.find_last_not_of('\n') + 1);
		ASSERT_FALSE(notice.empty());
		EXPECT_NE(slurp(prefix / "share/doc/bytelist/NOTICE").find(notice), std::string::npos)
			<< "no notice of " << copyright << " beside the licence";
	}

	// The uninstall, from the build's own directory, finds all of it.
	const Result removed = run(s, uninstall);
	EXPECT_EQ(removed.how, "exit 0") << removed.out << removed.err;
	EXPECT_EQ(tree(s.work), before);
	EXPECT_FALSE(fs::exists(record)) << "the record outlived the uninstall";
}

INSTANTIATE_TEST_SUITE_P(BuildTreeInstall, Install, testing::ValuesIn(install_cases), case_name<InstallCase>);

// The README's uninstall, when it has less to do than was installed: it
// does what it can and says what it could not. A file already gone is no
// error, since it is what was asked for; one that cannot be removed fails
// the run, which still removes all else, and once the cause is mended a
// second run finishes. With nothing installed there is nothing to do.
enum class Hitch { nothing_installed, second_run, file_gone, directory_read_only };

struct UninstallCase {
	const char *name;
	Hitch hitch;
};

const UninstallCase uninstall_cases[] = {
	{.name = "nothing_installed", .hitch = Hitch::nothing_installed},
	{.name = "after_an_uninstall", .hitch = Hitch::second_run},
	{.name = "file_gone_already", .hitch = Hitch::file_gone},
	{.name = "file_cannot_be_removed", .hitch = Hitch::directory_read_only},
};

void PrintTo(const UninstallCase &c, std::ostream *os)
{
	*os << c.name;
}

class Uninstall : public BuildTree<UninstallCase> {};

TEST_P(Uninstall, DoesWhatItCan)
{
	const UninstallCase &c = GetParam();
	Scratch s;
	const fs::path &build = own_build();
	ASSERT_FALSE(build.empty()) << "no build of its own to install from";
	const fs::path record = build / "install_record.txt";
	fs::remove(record);
	const Tree before = tree(s.work);
	const fs::path prefix = s.work / "opt/by tes";
	const fs::path program = prefix / "bin/bytelist";
	// Without root's right to write anywhere, so that a read-only directory
	// stops it whoever runs the suite.
	const Child uninstall{.argv = {BYTELIST_CMAKE_COMMAND, "--build", build, "--target", "uninstall"},
			      .without_dac_override = true,
			      .time_limit = std::chrono::seconds(300)};
	if (c.hitch != Hitch::nothing_installed) {
		const Result installed =
			run(s, Child{.argv = {BYTELIST_CMAKE_COMMAND, "--install", build, "--prefix", prefix},
				     .time_limit = std::chrono::seconds(60)});
		ASSERT_EQ(installed.how, "exit 0") << installed.out << installed.err;
		ASSERT_TRUE(fs::exists(program));
	}
	if (c.hitch == Hitch::second_run) {
		const Result first = run(s, uninstall);
		ASSERT_EQ(first.how, "exit 0") << first.out << first.err;
	}
	if (c.hitch == Hitch::file_gone)
		fs::remove(program);
	if (c.hitch == Hitch::directory_read_only)
		fs::permissions(program.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

	const Result r = run(s, uninstall);
	switch (c.hitch) {
	case Hitch::nothing_installed:
	case Hitch::second_run:
		EXPECT_EQ(r.how, "exit 0") << r.out << r.err;
		EXPECT_NE(r.out.find("uninstall: nothing to remove"), std::string::npos) << r.out << r.err;
		break;
	case Hitch::file_gone:
		EXPECT_EQ(r.how, "exit 0") << r.out << r.err;
		EXPECT_NE(r.err.find("uninstall: " + program.string() + " is gone already"),
			  std::string::npos)
			<< r.err;
		break;
	case Hitch::directory_read_only:
		// The uninstall's status is 1, which make passes on as its own 2.
		EXPECT_TRUE(r.how.starts_with("exit ") && r.how != "exit 0") << r.how << "\n"
									     << r.out << r.err;
		EXPECT_NE(r.err.find("uninstall: cannot remove " + program.string() + ": "),
			  std::string::npos)
			<< r.err;
		EXPECT_NE(r.err.find(": Permission denied"), std::string::npos) << r.err;
		// All else it could remove is gone.
		EXPECT_FALSE(fs::exists(prefix / "share"));
		fs::permissions(program.parent_path(), fs::perms::owner_all);
		{
			const Result second = run(s, uninstall);
			EXPECT_EQ(second.how, "exit 0") << second.out << second.err;
		}
		break;
	}
	EXPECT_EQ(tree(s.work), before);
	EXPECT_FALSE(fs::exists(record)) << "the record outlived the uninstall";
}

INSTANTIATE_TEST_SUITE_P(BuildTreeInstall, Uninstall, testing::ValuesIn(uninstall_cases),
			 case_name<UninstallCase>);

} // namespace
