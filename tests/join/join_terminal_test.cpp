// The whole job on the real binary under a terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;

// Kept as a std::string under the same name as the constant in texts, for handing to answer(); the
// qualified name still reaches the original.
const std::string source_prompt(texts::source_prompt);

using testing::answer;

TEST(JoinOnTerminal, WorkedExampleScreensAndFiles) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  testing::expect_worked_example(session);
}

// The copy is cut off by a file size limit, not by a file system that fills up: 3145728 bytes are
// offered and 1000000 fit. Unlike the dialogue tests below, this one types its replies in step
// with the prompts.
TEST(JoinOnTerminal, FullDiskMidCopyKeepsWhatFitted) {
  testing::WorkDirectory directory;
  const std::string source = testing::pattern(3 << 20);
  write_file("BIG", source);
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  // prlimit sets RLIMIT_FSIZE and then runs the binary in its place. Linux cuts short a write that
  // crosses the limit, and fails the next one with EFBIG and the signal SIGXFSZ. An exit status of
  // 61 therefore also shows that the signal did not kill the process.
  options.command = {"/usr/bin/prlimit", "--fsize=1000000", LINKWEFT_BINARY};
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  ASSERT_TRUE(answer(session, "out", 15, source_prompt, 16));
  session.send("big\r");
  const testing::ExitStatus status = session.wait_exit();
  EXPECT_EQ(status.code, 61);
  EXPECT_EQ(session.terminal().text(18), "Error 61  at pgm-ctr: 438") << session.dump();
  EXPECT_EQ(read_file("out"), source.substr(0, 1000000));
  // The name goes into the report before the copy and the count after it, so a copy that fails
  // leaves the line ending at "big", with no count and no line end.
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\nbig");
  // The error line has 25 characters; one closing blank follows it, which puts the cursor at
  // column 27.
  testing::expect_clean_terminal(session, 18, 27);
}

// One whole dialogue typed ahead at once, then the files it must leave.
struct Dialogue {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // characters GoogleTest accepts there.
  const char* name;
  // Run by the test body once its work directory exists. The table itself is built before that, so
  // files must be made in here and not while a row is being constructed.
  std::function<void()> prepare;
  std::vector<std::string> sources;  // the empty name and the last reply follow
  std::string report_lines;          // after the header, for destination "d"
  std::function<void()> check_destination;
};

// The report repeats the name as typed, so this header holds "d" even in the cases where the file
// on disk is "D".
std::string header_for_d() { return "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n"; }

class WholeDialogue : public ::testing::TestWithParam<Dialogue> {};

// The order matters: the directory comes first, then the files, then the binary that looks for
// them. The destination is checked after the exit, when nothing more can be written to it.
TEST_P(WholeDialogue, LeavesExactFiles) {
  testing::WorkDirectory directory;
  const Dialogue& dialogue = GetParam();
  dialogue.prepare();
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  std::string keys = "d\r";
  for (const std::string& source : dialogue.sources) keys += source + "\r";
  // The first return is the empty name that ends the list of sources, the second answers the
  // closing message. With no sources the keys are "d", return, return, return.
  session.send(keys + "\r\r");
  // The longer wait leaves room for the cases of 16 MiB and 5 GiB.
  EXPECT_EQ(session.wait_exit(std::chrono::seconds(60)).code, 0) << session.dump();
  EXPECT_EQ(read_file("report.txt"), header_for_d() + dialogue.report_lines);
  dialogue.check_destination();
}

// Up to this value a 32-bit float holds each whole number exactly; 16777217 would come out as
// 16777216, so the pair of cases around it shows a count that lost precision.
const std::uint64_t two_to_24 = std::uint64_t{1} << 24;
// This is 5368709120, above the 4294967296 at which a 32-bit size or offset wraps round.
const std::uint64_t five_gib = std::uint64_t{5} << 30;

// The destination is typed "d" in each case. Where prepare() made "D", that file is found and
// used; where it made neither, a new file "d" appears, which is why the checks read one name or
// the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeDialogue,
    ::testing::Values(
        Dialogue{"NoSourceLeavesDestinationUntouched",
                 [] { write_file("D", "old bytes"); },
                 {},
                 "",
                 [] { EXPECT_EQ(read_file("D"), "old bytes"); }},
        Dialogue{"NoSourceCreatesMissingDestinationEmpty", [] {}, {}, "", [] { EXPECT_EQ(read_file("d"), ""); }},
        Dialogue{"LongerDestinationKeepsItsTail",
                 [] {
                   // The destination is not truncated: two bytes from "A" replace "01" and the
                   // other eight stay.
                   write_file("D", "0123456789");
                   write_file("A", "xy");
                 },
                 {"a"},
                 "a 2 bytes\r\n",
                 [] { EXPECT_EQ(read_file("D"), "xy23456789"); }},
        Dialogue{"MissingSourceIsCreatedEmpty",
                 [] {},
                 {"new.txt"},
                 "new.txt 0 bytes\r\n",
                 [] {
                   EXPECT_TRUE(testing::file_exists("new.txt"));
                   EXPECT_EQ(read_file("d"), "");
                 }},
        Dialogue{"SameSourceTwice",
                 [] { write_file("S", "abc"); },
                 {"s", "S"},
                 "s 3 bytes\r\nS 3 bytes\r\n",
                 [] { EXPECT_EQ(read_file("d"), "abcabc"); }},
        Dialogue{"TrailingBlanksNameAnotherFile",
                 [] { write_file("S", "abc"); },
                 {"s  "},
                 "s   0 bytes\r\n",
                 [] { EXPECT_TRUE(testing::file_exists("s  ")); }},
        Dialogue{"DestinationAppendedToItself",
                 [] {
                   // After "a" the file holds "ab23456789", still 10 bytes. Those 10 are then read
                   // from offset 0 and written from offset 2, where each read meets bytes just
                   // written, giving 12 bytes of "ab" repeated. The count stays 10 although the
                   // file grows while it is being read.
                   write_file("D", "0123456789");
                   write_file("A", "ab");
                 },
                 {"a", "d"},
                 "a 2 bytes\r\nd 10 bytes\r\n",
                 [] { EXPECT_EQ(read_file("D"), "abababababab"); }},
        Dialogue{"ExactlyTwoToThe24Bytes",
                 [] { write_file("BIG", testing::pattern(two_to_24)); },
                 {"big"},
                 "big 16777216 bytes\r\n",
                 [] { EXPECT_TRUE(read_file("d") == testing::pattern(two_to_24)); }},
        Dialogue{"OneByteBeyondTwoToThe24",
                 [] { write_file("BIG", testing::pattern(two_to_24 + 1)); },
                 {"big"},
                 "big 16777217 bytes\r\n",
                 [] { EXPECT_TRUE(read_file("d") == testing::pattern(two_to_24 + 1)); }},
        Dialogue{"FiveGibSparseSource",
                 [] { testing::make_sparse_file("IMG", five_gib, "tail"); },
                 {"img"},
                 "img 5368709120 bytes\r\n",
                 [] {
                   EXPECT_EQ(std::filesystem::file_size("d"), five_gib);
                   // The last 8 bytes show that the end of the data landed at the right offset,
                   // without reading 5 GiB back.
                   EXPECT_EQ(testing::read_file_part("d", five_gib - 8, 8), std::string(4, '\0') + "tail");
                   // Far fewer blocks than the size calls for, so the hole was carried over as a
                   // hole and not written out as zeros.
                   EXPECT_LT(testing::allocated_bytes("d"), std::uint64_t{16} << 20);
                 }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace linkweft
