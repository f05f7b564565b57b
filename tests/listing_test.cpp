// What bytelist lists: one "index value" line per byte of ./tavix, at most
// the first 1024, from one read.
#include "harness.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// The boundaries are written out by hand; only the long listings are
// generated.
const Case listing_cases[] = {
	{.name = "worked_example", .input = worked_example.bytes, .want_out = worked_example.listing},
	{.name = "sign_boundaries", .input = "\x00\x7f\x80\xff"s, .want_out = "0 0\n1 127\n2 -128\n3 -1\n"},
	{.name = "text_with_newline", .input = "abc\n", .want_out = "0 97\n1 98\n2 99\n3 10\n"},
	{.name = "empty_file", .input = ""},
	{.name = "exactly_1024_bytes", .input = pattern(1024), .want_out = listing_of(pattern(1024))},
	{.name = "only_first_1024_bytes",
	 .input = pattern(1024) + std::string(3000, '\x55'),
	 .want_out = listing_of(pattern(1024))},
	{.name = "arguments_ignored",
	 .input = worked_example.bytes,
	 .args = {"-h", "--version", "/etc/passwd", "tavix"},
	 .want_out = worked_example.listing},
};

class Lists : public testing::TestWithParam<Case> {};

TEST_P(Lists, Run)
{
	check_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Listing, Lists, testing::ValuesIn(listing_cases), case_name<Case>);

// A pipe delivers what its writer has sent so far; the one read takes that
// and the program must not wait for more.
TEST(Input, FifoGivesOneShortRead)
{
	Scratch s;
	make_tavix(s, Tavix::fifo);
	int writer = -1;
	const Result r = run(s, Child{}, [&](pid_t, int &) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while ((writer = open(s.tavix().c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
		       std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		EXPECT_GE(writer, 0) << "bytelist never opened the fifo";
		if (writer >= 0) {
			EXPECT_EQ(write(writer, "abc", 3), 3);
		}
		return std::string();
	});
	close(writer);
	EXPECT_EQ(r.out, "0 97\n1 98\n2 99\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.how, "exit 0");
}

} // namespace
