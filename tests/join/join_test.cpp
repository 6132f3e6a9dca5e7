// The whole job, in-process: files and report byte for byte, and the screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "frame/fatal_error.h"
#include "join/dialogue_texts.h"
#include "support/program_run.h"
#include "support/scratch_mount.h"

namespace linkweft {
namespace {

using testing::file_exists;
using testing::names_here;
using testing::pattern;
using testing::read_file;
using testing::write_file;

// Drives the whole join dialogue through typed replies, then checks the exit code, the report, the
// joined file and at times the screen. The tests share one pattern: put files in place, queue the
// keys, run, and compare what was left behind. Keys must be queued before the run, in dialogue
// order: destination, sources, an empty reply that ends the list, and one last reply. Expected
// reports are put together from the two small helpers below, so a change of report wording starts
// there. Later tests swap in refused copies, sparse files or a file that shrinks midway.
std::string report_header(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

// The count is printed in plain decimal, and the line ends in CR LF like the header's two lines.
std::string report_line(const std::string& name, std::uint64_t count) {
  return name + " " + std::to_string(count) + " bytes\r\n";
}

class JoinTest : public ::testing::Test {
 protected:
  // Queues a full dialogue and returns the exit code. The first empty line closes the source list,
  // so an empty string among the sources would end it early and shift every later reply.
  int join(const std::string& destination, std::initializer_list<std::string> sources, const std::string& last = "") {
    program.keys.line(destination);
    for (const std::string& source : sources) program.keys.line(source);
    program.keys.line("").line(last);
    return program.run();
  }

  // GoogleTest builds a new fixture for each test, so the queue of keys starts empty. Tests that
  // run the job several times in a loop make a ProgramRun of their own for each pass.
  testing::ProgramRun program;
};

TEST_F(JoinTest, WorkedExampleGivesTheExactReport) {
  const std::string part1 = pattern(1000), part2 = pattern(16, 7);
  write_file("part1.dat", part1);
  write_file("part2.dat", part2);
  EXPECT_EQ(join("joined.bin", {"part1.dat", "part2.dat"}), 0);

  const std::string report = read_file("report.txt");
  // The header takes 44 bytes plus the 10 of the name, 54 in all; the two lines add 22 and 20,
  // which gives 96.
  EXPECT_EQ(report.size(), 96u);
  EXPECT_EQ(report, report_header("joined.bin") + report_line("part1.dat", 1000) + report_line("part2.dat", 16));
  // Offset 76 is 54 + 22, where the second source's line begins. Its bytes are spelt out so that
  // this check does not lean on report_line.
  EXPECT_EQ(report.substr(76), std::string("\x70\x61\x72\x74\x32\x2E\x64\x61\x74\x20\x31\x36\x20\x62"
                                           "\x79\x74\x65\x73\x0D\x0A"));
  EXPECT_EQ(read_file("joined.bin"), part1 + part2);
  EXPECT_FALSE(file_exists("JOINED.BIN"));
  EXPECT_FALSE(file_exists("REPORT.TXT"));
}

// Each source takes two rows, one for the prompt and one for the reply, so after n sources the
// next prompt stands on row 15 + 2n: row 19 here.
TEST_F(JoinTest, WorkedExampleScreens) {
  write_file("part1.dat", pattern(1000));
  write_file("part2.dat", pattern(16));
  join("joined.bin", {"part1.dat", "part2.dat"});
  const std::string source_prompt(texts::source_prompt);
  // The 28 blanks fill the row to 80 columns: 42 for the prompt, 10 for the name. Nothing else may
  // be left on it.
  EXPECT_EQ(program.row(14), std::string(texts::destination_prompt) + "joined.bin" + std::string(28, ' '));
  EXPECT_EQ(program.row(15), source_prompt);
  EXPECT_EQ(program.row(16).substr(0, 10), "part1.dat ");
  EXPECT_EQ(program.row(17), source_prompt);
  EXPECT_EQ(program.row(18).substr(0, 10), "part2.dat ");
  EXPECT_EQ(program.row(19), source_prompt);
  EXPECT_EQ(program.row(20), std::string(80, ' ')) << "the empty reply's row";
  EXPECT_EQ(program.row(21), std::string(80, ' ')) << "new line before the closing message";
  EXPECT_EQ(program.row(22).substr(0, 31), std::string(texts::closing_message) + " ");
  EXPECT_EQ(program.row(23), std::string(80, ' ')) << "the last reply's row";
  EXPECT_EQ(program.display.cursor, (CursorState{24, 1, true}));
}

// The existing file is found under its capitals and must be neither emptied nor rewritten when the
// list of sources is empty.
TEST_F(JoinTest, NoSourceLeavesTwoHeaderLinesAndDestinationUntouched) {
  write_file("OLD.BIN", "previous contents");
  EXPECT_EQ(join("old.bin", {}), 0);
  EXPECT_EQ(read_file("report.txt"), report_header("old.bin"));
  EXPECT_EQ(read_file("report.txt").size(), 44u + 7u);
  EXPECT_EQ(read_file("OLD.BIN"), "previous contents");
}

TEST_F(JoinTest, MissingDestinationIsCreatedEmpty) {
  EXPECT_EQ(join("new.bin", {}), 0);
  ASSERT_TRUE(file_exists("new.bin"));
  EXPECT_EQ(read_file("new.bin"), "");
  EXPECT_FALSE(file_exists("NEW.BIN"));
}

// With no file in capitals, the existing lower-case one is used, and no second file in capitals
// may appear beside it.
TEST_F(JoinTest, LowerCaseNamesOpenTheFilesAsSpeltOnDisk) {
  write_file("part1.dat", "abc");
  write_file("dest.bin", "");
  EXPECT_EQ(join("dest.bin", {"part1.dat"}), 0);
  EXPECT_EQ(read_file("dest.bin"), "abc");
  EXPECT_FALSE(file_exists("DEST.BIN"));
  EXPECT_FALSE(file_exists("PART1.DAT"));
}

TEST_F(JoinTest, EachNameIsTheFileSpeltSoElseOneInAnyCase) {
  for (const char* twin : {"DATA", "Data", "data"}) write_file(twin, twin);
  // The first three replies each match a file exactly. The fourth matches none, and of the three
  // candidates the one in capitals is taken, so DATA is appended twice.
  EXPECT_EQ(join("joined.txt", {"data", "Data", "DATA", "dAtA"}), 0);
  EXPECT_EQ(read_file("joined.txt"), "dataDataDATADATA") << "none exact: capitals";
  EXPECT_EQ(names_here(), (std::set<std::string>{"DATA", "Data", "data", "joined.txt", "report.txt"}));
  EXPECT_EQ(read_file("report.txt"), report_header("joined.txt") + report_line("data", 4) + report_line("Data", 4) +
                                         report_line("DATA", 4) + report_line("dAtA", 4));
}

// Typed as PC characters (82h e acute, 8Eh capital A umlaut), written in UTF-8.
TEST_F(JoinTest, NamesBeyondAsciiAreJoinedAndReportedAsTyped) {
  write_file("caf\u00E9.txt", "cafe");
  write_file("\u65E5\u672C\u8A9E.txt", "nihongo");
  EXPECT_EQ(join("\u00C4RGER\u20AC.BIN", {"caf\u00E9.txt", "\u65E5\u672C\u8A9E.txt"}), 0);
  EXPECT_EQ(read_file("report.txt"), report_header("\u00C4RGER\u20AC.BIN") + report_line("caf\u00E9.txt", 4) +
                                         report_line("\u65E5\u672C\u8A9E.txt", 7));
  EXPECT_EQ(read_file("\u00C4RGER\u20AC.BIN"), "cafenihongo");
  // Nine bytes but eight characters, since the accented letter takes two bytes in UTF-8.
  EXPECT_EQ(program.row(16).substr(0, 9), "caf\u00E9.txt") << "the screen holds the characters";
  // This row is compared by characters, not bytes: three wide ones, four for the extension and the
  // blank after it.
  EXPECT_EQ(testing::row_characters(program.display.shown, 18).substr(0, 8), U"\u65E5\u672C\u8A9E.txt ");
  EXPECT_EQ(program.display.shown.at(18, 2).character, wide_continuation) << "two cells each";
}

// Joining writes from the start of the destination without cutting it first, so two new bytes
// replace 01 and the other eight stay.
TEST_F(JoinTest, LongerDestinationKeepsItsTail) {
  write_file("DEST", "0123456789");
  write_file("A", "ab");
  EXPECT_EQ(join("dest", {"a"}), 0);
  EXPECT_EQ(read_file("DEST"), "ab23456789");
}

TEST_F(JoinTest, MissingSourceIsCreatedEmptyAndCountedZero) {
  EXPECT_EQ(join("d", {"ghost.txt"}), 0);
  EXPECT_TRUE(file_exists("ghost.txt"));
  EXPECT_EQ(read_file("report.txt"), report_header("d") + report_line("ghost.txt", 0));
}

// Both spellings find the one file X, yet the report keeps each as it was typed.
TEST_F(JoinTest, SameSourceTwiceIsAppendedTwice) {
  write_file("X", "xyz");
  EXPECT_EQ(join("d", {"x", "X"}), 0);
  EXPECT_EQ(read_file("d"), "xyzxyz");
  EXPECT_EQ(read_file("report.txt"), report_header("d") + report_line("x", 3) + report_line("X", 3));
}

// Blanks before the name are dropped and those after it are kept, so the reply does not find S,
// and its count is 0.
TEST_F(JoinTest, TrailingBlanksStayInTheNameAndTheReport) {
  write_file("S", "data");
  EXPECT_EQ(join("d", {"  s  "}), 0);
  // The name with its blanks is another file: created empty.
  EXPECT_TRUE(file_exists("s  "));
  EXPECT_EQ(read_file("report.txt"), report_header("d") + report_line("s  ", 0));
}

// After the first source D holds ab23456789. Its own ten bytes are then read from offset 0 and
// written from offset 2, so the ranges overlap and the pair ab repeats up to 12 bytes. The count
// stays at 10, the length before that append, so the copy does not chase its own growing end.
TEST_F(JoinTest, DestinationAppendedToItselfRepeatsAsAByteCopyWould) {
  write_file("D", "0123456789");
  write_file("A", "ab");
  EXPECT_EQ(join("d", {"a", "d"}), 0);
  // Each byte is read after every earlier byte was written two places on.
  EXPECT_EQ(read_file("D"), "abababababab");
  EXPECT_EQ(read_file("report.txt"), report_header("d") + report_line("a", 2) + report_line("d", 10));
}

// Reading and writing both start at offset 0, so each byte lands on itself, but the full length is
// still counted.
TEST_F(JoinTest, DestinationAsItsOwnFirstSourceIsUnchanged) {
  const std::string contents = pattern(3 << 20);
  write_file("D", contents);
  EXPECT_EQ(join("d", {"d"}), 0);
  EXPECT_EQ(read_file("D"), contents);
  EXPECT_EQ(read_file("report.txt"), report_header("d") + report_line("d", contents.size()));
}

// The destination is exactly as long as the lead, so the range read ends where the range written
// begins, and the result is two plain copies.
TEST_F(JoinTest, SelfAppendWithLeadLongerThanOneTransfer) {
  const std::string first = pattern(1'500'000, 3);
  write_file("A", first);
  EXPECT_EQ(join("d", {"a", "d"}), 0);
  EXPECT_EQ(read_file("d"), first + first);
}

TEST_F(JoinTest, SelfAppendWithLeadLongerThanWhatIsReadAhead) {
  // Each byte is read after every earlier byte was written `lead` places
  // on: past the lead the destination repeats its first bytes, never what
  // the file held before.
  const std::uint64_t lead = (9 << 20) + 7;
  const std::string first = pattern(lead, 3);
  const std::string old_destination = pattern(25 << 20, 9);
  write_file("A", first);
  write_file("D", old_destination);
  EXPECT_EQ(join("d", {"a", "d"}), 0);
  std::string expected = first;
  // Reads from the string while it grows: at step i it already holds lead + i bytes, so the index
  // is in range, and once i passes the lead it picks up bytes this loop added.
  for (std::size_t i = 0; i < old_destination.size(); ++i) expected.push_back(expected[i]);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of contents.
  EXPECT_TRUE(read_file("D") == expected);
}

TEST_F(JoinTest, CountsAreExactAroundTwoToTheTwentyFour) {
  // 16777217 is the first whole number a 32-bit float cannot hold, so a count kept in single
  // precision would come out one short.
  for (const std::uint64_t size : {std::uint64_t{1} << 24, (std::uint64_t{1} << 24) + 1}) {
    testing::ProgramRun run;
    const std::string contents = pattern(size, 11);
    write_file("BIG", contents);
    run.keys.line("out").line("big").line("").line("");
    ASSERT_EQ(run.run(), 0);
    EXPECT_EQ(read_file("report.txt"), report_header("out") + report_line("big", size));
    EXPECT_TRUE(read_file("out") == contents) << size;
  }
}

TEST_F(JoinTest, BufferedPathGivesTheSameBytes) {
  // With the in-kernel copy refused every time, the buffer carries it all.
  const std::string one = pattern(2'500'000, 1), two = pattern(123, 2);
  write_file("ONE", one);
  write_file("TWO", two);
  for (int i = 1; i <= 8; ++i) program.files.fail_call(testing::FileCall::copy, error::not_same_device, i);
  EXPECT_EQ(join("d", {"one", "two"}), 0);
  EXPECT_TRUE(read_file("d") == one + two);
}

TEST_F(JoinTest, SparseSourceStaysSparseAndCountsExactly) {
  const std::uint64_t size = 5ull << 30;  // beyond 32 bits
  testing::make_sparse_file("IMAGE", size, "end");
  EXPECT_EQ(join("copy", {"image"}), 0);
  EXPECT_EQ(read_file("report.txt"), report_header("copy") + "image 5368709120 bytes\r\n");
  EXPECT_LT(testing::allocated_bytes("copy"), 16u << 20);
  EXPECT_EQ(std::filesystem::file_size("copy"), size);
  // Asks for 5000 bytes where 4096 are left, so the result also shows that nothing follows the
  // end: 4093 zeros and the three bytes of the marker.
  EXPECT_EQ(testing::read_file_part("copy", size - 4096, 5000), std::string(4093, '\0') + "end");
}

// On a tmpfs of the test's own, whose files may be far larger than a disk's.
TEST(JoinCounts, HugeSparseSourcesAreCountedDigitForDigit) {
  struct Case {
    std::uint64_t size;
    const char* count;
  };
  const Case cases[] = {
      {(std::uint64_t{1} << 53) + 1, "9007199254740993"},
      {10'000'000'000'000'001, "10000000000000001"},
      {(std::uint64_t{1} << 60) + 12345, "1152921504606859321"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.count);
    testing::ProgramRun run;
    const testing::ScratchMount disk("disk", 1 << 20);
    // Skipping returns from the whole test, so the remaining sizes are not tried either.
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    testing::make_sparse_file("disk/huge", row.size, "end");
    run.keys.line("disk/out").line("disk/huge").line("").line("");
    ASSERT_EQ(run.run(), 0);
    EXPECT_EQ(read_file("report.txt"), report_header("disk/out") + "disk/huge " + row.count + " bytes\r\n");
    EXPECT_EQ(std::filesystem::file_size("disk/out"), row.size);
    EXPECT_EQ(testing::read_file_part("disk/out", row.size - 8, 8), std::string(5, '\0') + "end");
  }
}

// Leaving a hole unwritten is right only where the destination has no old bytes. Here the first
// 199,999 must become real zeros, while the 100,000 beyond the source's end stay.
TEST_F(JoinTest, HoleOverOldDestinationBytesIsWrittenAsZeros) {
  write_file("D", std::string(300'000, 'o'));
  testing::make_sparse_file("H", 200'000, "z");
  EXPECT_EQ(join("d", {"h"}), 0);
  EXPECT_TRUE(read_file("D") == std::string(199'999, '\0') + "z" + std::string(100'000, 'o'));
}

// Cuts file "S" to 1200 bytes just before the first transfer reaches it.
class ShrinkingFiles : public LinuxFileSystem {
 public:
  // Both ways of moving data are overridden, because either may be the one that touches the source
  // first.
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override {
    shrink();
    return LinuxFileSystem::read_at(descriptor, buffer, offset);
  }
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override {
    shrink();
    return LinuxFileSystem::copy_range(from, from_offset, to, to_offset, count);
  }

 private:
  void shrink() {
    // Acts once only, and on the relative name S, so a test using this class must create that file
    // before the run.
    if (!shrunk_) std::filesystem::resize_file("S", 1200);
    shrunk_ = true;
  }
  bool shrunk_ = false;
};

TEST_F(JoinTest, ShrinkingSourceEndsAtItsRealEnd) {
  write_file("S", pattern(5000));
  ShrinkingFiles files;
  program.keys.line("d").line("s").line("").line("");
  // Calls run_program directly, because the shrinking file system has to take the place of the
  // usual one; the keys are therefore queued by hand in the order join() uses.
  EXPECT_EQ(run_program(program.host_with(program.keys, files)), 0);
  // The count is what was really there to copy, 1200, not the 5000 bytes the file had when the run
  // began.
  EXPECT_EQ(read_file("report.txt"), report_header("d") + report_line("s", 1200));
  EXPECT_EQ(read_file("d"), pattern(1200));
}

TEST_F(JoinTest, EachRunReplacesReportTxtAndLeavesItsNamesakesInOtherCases) {
  // Longer than the 45 bytes of the new report, so any remainder of the old text would show up in
  // the comparison.
  const std::string older = "an older report that is much longer than the new one will be........";
  write_file("report.txt", older);
  EXPECT_EQ(join("d", {}), 0);
  EXPECT_EQ(read_file("report.txt"), report_header("d"));
  for (const char* users_file : {"REPORT.TXT", "Report.Txt"}) {
    SCOPED_TRACE(users_file);
    testing::ProgramRun run;
    write_file(users_file, older);
    run.keys.line("d").line("").line("");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(read_file(users_file), older) << "the user's own file";
    EXPECT_EQ(read_file("report.txt"), report_header("d"));
  }
}

TEST_F(JoinTest, BlankDestinationBringsTheBannerBack) {
  // An empty reply, blanks alone and a pair of quotes with nothing between them all count as no
  // destination; only the fourth reply is accepted.
  program.keys.line("").line("   ").line("\"\"").line("d").line("").line("");
  EXPECT_EQ(program.run(), 0);
  EXPECT_EQ(program.row(1).substr(0, 46), texts::title_line);
  // The prompt is back on row 14, the same place as in a first showing, and the rejected replies
  // have left nothing before the d.
  EXPECT_EQ(program.row(14).substr(0, 43), std::string(texts::destination_prompt) + "d");
  EXPECT_EQ(program.display.shown.at(1, 1).attribute, 0x0A);
}

TEST_F(JoinTest, AnyLastReplyWithoutOverflowEndsNormally) {
  // The reply may be empty, text or a number. 1E400 is beyond even a double's range, and the
  // expected exit code is still 0.
  for (const char* last : {"", "hello", "1E38", "-3.4E38", "&HFFFF", "1E400"}) {
    testing::ProgramRun run;
    run.keys.line("d").line("").line(last);
    EXPECT_EQ(run.run(), 0) << last;
  }
}

}  // namespace
}  // namespace linkweft
