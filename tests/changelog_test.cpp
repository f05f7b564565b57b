// What the configure takes from debian/changelog: each row puts one entry
// of a kind Debian's tools write (dch, a buildd's binNMU, a team's upload,
// a backport, a security update) on top of the changelog of a copy of this
// source, configures the copy, and checks the version and the date the
// build took from it, in the manual page's footer and in what the packages
// are made with, and those tools/lib.sh's version and release_epoch give.
// Each row runs twice: with Debian's dpkg-parsechangelog, and with the
// reader a system without dpkg has. The rows need the build tree the suite
// was built in, and skip with their reason where it is absent.
#include "harness.h"
#include <algorithm>

#include <chrono>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <unistd.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string_view build_tree = BYTELIST_BUILD_DIR;

struct Entry {
	const char *name;
	// What goes on top of debian/changelog, ending in its trailer's line.
	std::string text;
	// The upstream version, the Debian revision, the day (UTC) and the
	// time since 1970 of the newest entry.
	std::string version, revision, day, epoch;
	// The first line the .rpm's %changelog has of the newest entry's
	// changes.
	std::string rpm_change;
};

// Dates after the first release's, 2026-12-20, as rpm wants its changelog
// in order; some whose day in UTC is not the day they name.
const Entry entries[] = {
	{.name = "binnmu",
	 .text = "bytelist (1.0.0-1+b1) unstable; urgency=low, binary-only=yes\n\n"
		 "  * Binary-only non-maintainer upload for amd64; no source changes.\n"
		 "  * Rebuild against musl 1.2.3-1.\n\n"
		 " -- amd64 Build Daemon (x86-conova-01) <buildd_amd64-x86-conova-01@buildd.debian.org>  "
		 "Mon, 04 Jan 2027 10:00:00 +0000\n",
	 .version = "1.0.0",
	 .revision = "1+b1",
	 .day = "2027-01-04",
	 .epoch = "1799056800",
	 .rpm_change = "- Binary-only non-maintainer upload for amd64; no source changes."},
	{.name = "unreleased",
	 .text = "bytelist (1.0.1-1) UNRELEASED; urgency=medium\n\n"
		 "  * New upstream release.\n\n"
		 " -- A Packager <packager@example.org>  Tue, 05 Jan 2027 23:30:00 -0800\n",
	 .version = "1.0.1",
	 .revision = "1",
	 .day = "2027-01-06",
	 .epoch = "1799220600",
	 .rpm_change = "- New upstream release."},
	{.name = "team",
	 .text = "bytelist (1.0.0-2) unstable; urgency=medium\n\n"
		 "  [ A Packager ]\n"
		 "  * Say what the program is for.\n\n"
		 "  [ Another Packager ]\n"
		 "  * Build with the distribution's flags.\n"
		 "    - and its debug package.\n\n"
		 " -- A Packager <packager@example.org>  Wed, 06 Jan 2027 01:30:00 +0200\n",
	 .version = "1.0.0",
	 .revision = "2",
	 .day = "2027-01-05",
	 .epoch = "1799191800",
	 .rpm_change = "[ A Packager ]"},
	{.name = "nmu",
	 .text = "bytelist (1.0.0-1.1) unstable; urgency=medium\n\n"
		 "  * Non-maintainer upload.\n"
		 "    -- not a trailer: a line of the change, indented.\n\n"
		 " -- A Packager <packager@example.org>  Thu, 07 Jan 2027 09:05:03 +0100\n",
	 .version = "1.0.0",
	 .revision = "1.1",
	 .day = "2027-01-07",
	 .epoch = "1799309103",
	 .rpm_change = "- Non-maintainer upload."},
	{.name = "backport",
	 .text = "bytelist (1.0.0-1~bpo12+1) bookworm-backports; urgency=medium\n\n"
		 "  * Rebuild for bookworm-backports.\n\n"
		 " -- A Packager <packager@example.org>  Fri, 08 Jan 2027 12:00:00 +0000\n",
	 .version = "1.0.0",
	 .revision = "1~bpo12+1",
	 .day = "2027-01-08",
	 .epoch = "1799409600",
	 .rpm_change = "- Rebuild for bookworm-backports."},
	{.name = "security",
	 .text = "bytelist (1.0.0-1+deb12u1) bookworm-security; urgency=high\n\n"
		 "  * Non-maintainer upload by the Security Team.\n"
		 "  * 100% of the [listing; all of it] is kept.\n\n"
		 " -- A Packager <packager@example.org>  Sat, 09 Jan 2027 00:00:00 +0000\n",
	 .version = "1.0.0",
	 .revision = "1+deb12u1",
	 .day = "2027-01-09",
	 .epoch = "1799452800",
	 .rpm_change = "- Non-maintainer upload by the Security Team."},
	// Two entries with their trailers: the newest is the version.
	{.name = "two_entries",
	 .text = "bytelist (1.0.2-1) unstable; urgency=medium\n\n"
		 "  * 100% of a new upstream release.\n\n"
		 " -- A Packager <packager@example.org>  Sun, 10 Jan 2027 18:00:00 +0000\n\n"
		 "bytelist (1.0.1-1) unstable; urgency=medium\n\n"
		 "  * New upstream release.\n\n"
		 " -- A Packager <packager@example.org>  Sat, 09 Jan 2027 18:00:00 +0000\n",
	 .version = "1.0.2",
	 .revision = "1",
	 .day = "2027-01-10",
	 .epoch = "1799604000",
	 .rpm_change = "- 100%% of a new upstream release."},
	// An epoch, and a trailer with no day of the week, both Debian's.
	{.name = "epoch_no_weekday",
	 .text = "bytelist (1:1.0.0-1) unstable; urgency=medium\n\n"
		 "  * Back to the version before.\n\n"
		 " -- A Packager <packager@example.org>  11 Jan 2027 06:07:08 +0000\n",
	 .version = "1.0.0",
	 .revision = "1",
	 .day = "2027-01-11",
	 .epoch = "1799647628",
	 .rpm_change = "- Back to the version before."},
};

void PrintTo(const Entry &e, std::ostream *os)
{
	*os << e.name;
}

enum class Reader { dpkg, own };

// Whether dpkg-parsechangelog is on the PATH the rows' commands have.
bool has_dpkg_parsechangelog()
{
	const auto dirs = {"/usr/bin", "/bin"};
	return std::ranges::any_of(dirs, [](const char *dir) {
		return access((fs::path(dir) / "dpkg-parsechangelog").c_str(), X_OK) == 0;
	});
}

// The copy of the source a configure needs, with the row's entry on top of
// its changelog: no build tree, no checkout, no packaging's output.
void copy_source(const fs::path &to, const std::string &entry)
{
	const fs::path from = BYTELIST_SOURCE_DIR;
	fs::create_directories(to);
	for (const char *dir : {"bench", "cmake", "doc", "packaging", "src", "tests", "tools"})
		fs::copy(from / dir, to / dir, fs::copy_options::recursive);
	for (const char *file : {"CMakeLists.txt", "LICENSE"})
		fs::copy(from / file, to / file);
	fs::create_directory(to / "debian");
	fs::copy(from / "debian/copyright", to / "debian/copyright");
	spit(to / "debian/changelog", entry + "\n" + slurp(from / "debian/changelog"));
}

// A directory of links to the commands tools/lib.sh's version and
// release_epoch run, for a PATH without dpkg-parsechangelog.
fs::path commands_without_dpkg(const fs::path &root)
{
	fs::path bin = root / "bin";
	fs::create_directory(bin);
	for (const char *name : {"sh", "sed", "head", "date", "env"})
		for (const char *dir : {"/usr/bin", "/bin"})
			if (fs::exists(fs::path(dir) / name)) {
				fs::create_symlink(fs::path(dir) / name, bin / name);
				break;
			}
	return bin;
}

// The line of a file that starts with a prefix, without it; empty if none.
std::string line_after(const std::string &text, std::string_view prefix)
{
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		if (end == std::string::npos)
			end = text.size();
		const std::string_view line(text.data() + at, end - at);
		if (line.starts_with(prefix))
			return std::string(line.substr(prefix.size()));
		at = end + 1;
	}
	return {};
}

class Changelog : public testing::TestWithParam<std::tuple<Entry, Reader>> {
      protected:
	void SetUp() override
	{
		if (!fs::is_directory(build_tree))
			GTEST_SKIP() << "needs the build tree " << build_tree << ", which is not here";
		if (std::get<1>(GetParam()) == Reader::dpkg && !has_dpkg_parsechangelog())
			GTEST_SKIP() << "needs dpkg-parsechangelog (dpkg-dev), which is not here";
	}
};

TEST_P(Changelog, GivesTheVersionAndTheDate)
{
	const Entry &e = std::get<0>(GetParam());
	const Reader reader = std::get<1>(GetParam());
	const Scratch s;
	const fs::path source = s.root / "source";
	const fs::path build = s.root / "build";
	copy_source(source, e.text);

	std::vector<std::string> configure{
		BYTELIST_CMAKE_COMMAND, "-C", BYTELIST_OWN_BUILD_CACHE, "-S", source, "-B", build,
		"-DBUILD_TESTING=OFF"};
	if (reader == Reader::own)
		configure.push_back("-DBYTELIST_DPKG_PARSECHANGELOG=OFF");
	const Result r = run(s, Child{.argv = configure, .time_limit = std::chrono::seconds(300)});
	ASSERT_EQ(r.how, "exit 0") << r.out << r.err;
	// dpkg warns of what it does not read; every row is Debian's format.
	EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;

	// The manual page's footer: the day, in UTC, and the upstream version.
	EXPECT_EQ(line_after(slurp(build / "bytelist.1"), ".TH BYTELIST 1 "),
		  e.day + " \"bytelist " + e.version + "\"");

	// What the packages are made with, where this build makes them (it
	// found musl's version and copyright file): the time of the entry, the
	// version, the revision as the .rpm's release, and its newest changes.
	const fs::path conf = build / "packaging/packages.conf";
	if (fs::exists(conf)) {
		const std::string packages = slurp(conf);
		EXPECT_EQ(line_after(packages, "version="), e.version);
		EXPECT_EQ(line_after(packages, "epoch="), e.epoch);
		const std::string rpm = slurp(build / "packaging/bytelist.spec");
		EXPECT_EQ(line_after(rpm, "Version: "), e.version);
		EXPECT_EQ(line_after(rpm, "Release: "), e.revision + "%{?dist}");
		const size_t changes = rpm.find('\n', rpm.find("\n%changelog\n* ") + 12);
		ASSERT_NE(changes, std::string::npos) << rpm;
		EXPECT_EQ(rpm.substr(changes + 1, e.rpm_change.size() + 1), e.rpm_change + "\n") << rpm;
	}

	// tools/lib.sh, which the scripts take the version from, reads it alike:
	// by dpkg-parsechangelog, or without it on the PATH.
	std::vector<std::string> lib{"env", "top=" + source.string(), "prog=changelog_test"};
	if (reader == Reader::own)
		lib.push_back("PATH=" + commands_without_dpkg(s.root).string());
	lib.insert(lib.end(), {"sh", "-c", ". \"$top/tools/lib.sh\" && version && release_epoch"});
	const Result l = run(s, Child{.argv = lib});
	EXPECT_EQ(l.how, "exit 0") << l.err;
	EXPECT_EQ(l.out, e.version + "\n" + e.epoch + "\n") << l.err;
	EXPECT_EQ(l.err, "");
}

std::string entry_name(const testing::TestParamInfo<std::tuple<Entry, Reader>> &info)
{
	return std::get<0>(info.param).name + (std::get<1>(info.param) == Reader::dpkg ? "_dpkg"s : "_own"s);
}

INSTANTIATE_TEST_SUITE_P(BuildTreeChangelog, Changelog,
			 testing::Combine(testing::ValuesIn(entries),
					  testing::Values(Reader::dpkg, Reader::own)),
			 entry_name);

} // namespace
