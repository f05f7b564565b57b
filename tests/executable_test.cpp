// The built executable itself: the machine it is for, and the hardening
// readelf can see in it.
#include "harness.h"

#include <regex>
#include <string>
#include <string_view>

namespace {

const std::string_view runtime = BYTELIST_RUNTIME;

// A static build needs nothing at run time and keeps the usual hardening: a
// position-independent image, read-only relocations resolved at start, a
// stack that cannot run code, and the stack protector's check linked in.
struct ElfCase {
	const char *name;
	const char *readelf_option;
	const char *pattern;
	bool present;
	// Seen only in the symbol table, which an installed program lacks.
	bool needs_symbols = false;
};

const ElfCase elf_cases[] = {
	{"position_independent", "-h", R"(Type:\s+DYN )", true},
	{"no_interpreter", "-lW", R"(\bINTERP\b)", false},
	{"no_shared_libraries", "-d", R"(\(NEEDED\))", false},
	{"relro_segment", "-lW", R"(\bGNU_RELRO\b)", true},
	{"bind_now", "-d", R"(\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b)", true},
	{"stack_not_executable", "-lW", R"(\bGNU_STACK(\s+0x[0-9a-f]+){5}\s+RW\s)", true},
	{"stack_protector", "-sW", R"(\s__stack_chk_fail\b)", true, true},
};

void PrintTo(const ElfCase &c, std::ostream *os)
{
	*os << c.name;
}

class Hardened : public testing::TestWithParam<ElfCase> {};

TEST_P(Hardened, Readelf)
{
	if (runtime == "glibc-dynamic")
		GTEST_SKIP() << "linked dynamically, for the sanitizers";
	const ElfCase &c = GetParam();
	if (c.needs_symbols) {
		if (const std::string why = without_symbols(); !why.empty())
			GTEST_SKIP() << why << ", which readelf " << c.readelf_option << " reads";
	}
	Scratch s;
	const Result r = run(s, Child{.argv = {"readelf", c.readelf_option, bytelist()}});
	ASSERT_EQ(r.how, "exit 0") << r.err;
	const bool found = std::regex_search(r.out, std::regex(c.pattern));
	EXPECT_EQ(found, c.present) << c.pattern << " in\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(HostTools, Hardened, testing::ValuesIn(elf_cases), case_name<ElfCase>);

// The machine code is the target's, whichever machine built it: the class
// and machine of the ELF header, as "CLASS/MACHINE" in the table of targets.
TEST(Executable, BuiltForTheTarget)
{
	EXPECT_EQ(elf_machine(bytelist()), BYTELIST_ELF);
}

// Every LOAD segment is aligned to the largest page the target's kernels
// use, so the program loads on all of them, not only on 4 KiB pages.
TEST(HostToolsExecutable, LoadsOnEveryPageSize)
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
TEST(HostToolsExecutable, MuslBuildHoldsNoGlibc)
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
