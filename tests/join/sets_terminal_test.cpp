// Sets on the real binary under a terminal: a set that is not whole ends the
// run before a byte with its error line, the part last in the report and a
// line in words on standard error after the screen; a checksum file that
// matches says so below DONE!, one that does not ends the run with 72; a set
// too large for a small tmpfs is refused before its first byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/scratch_mount.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtyOptions;
using testing::PtySession;
using testing::read_file;
using testing::write_file;

const std::string header = "NAME OF DESTINATION FILE:whole\r\nFILES APPENDED:\r\n";
const std::string million_a(1'000'000, 'a');
const std::string sha256_of_million_a = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
const std::string md5_of_million_a = "7707d6ae4e027c70eea2a935c2296f21";
const std::string crc32_of_million_a = "DC25BFBC";

void make_parts(const std::string& stem) {
  write_file(stem + ".001", million_a.substr(0, 400'000));
  write_file(stem + ".002", million_a.substr(400'000, 400'000));
  write_file(stem + ".003", million_a.substr(800'000));
}

// The program on a terminal of 80x25, its standard error to a file.
PtyOptions with_errors_to(const std::string& path) {
  PtyOptions options = testing::linkweft_on(25, 80);
  options.stderr_path = path;
  return options;
}

// Types the destination and the pattern; the screen then shows the second
// source prompt, or the run has ended.
void join(PtySession& session, const std::string& destination, const std::string& pattern) {
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send(destination + "\r" + pattern + "\r");
}

TEST(SetsOnTheTerminal, APartMissingEndsTheRunBeforeAByteAndIsSaidInWords) {
  testing::WorkDirectory directory;
  write_file("x.001", "one");
  write_file("x.002", "two");
  write_file("x.004", "six");
  PtySession session(with_errors_to("errors.txt"));
  join(session, "whole", "x.0*");
  EXPECT_EQ(session.wait_exit().code, 53);
  testing::expect_error_line(session, 18, "Error 53  at pgm-ctr: 311");
  EXPECT_EQ(read_file("report.txt"), header + "x.003");
  EXPECT_FALSE(testing::file_exists("whole")) << "the destination it made, removed";
  EXPECT_FALSE(testing::file_exists("x.003"));
  EXPECT_EQ(read_file("errors.txt"), "linkweft: x.003: a part of the set is missing (error 53)\n");
}

struct CheckCase {
  const char* label;
  std::string companion;
  std::string text;
};

TEST(SetsOnTheTerminal, AMatchingChecksumFileIsSaidBelowDone) {
  const CheckCase cases[] = {
      {"sha256", "whole.sha256", sha256_of_million_a + "  whole\n"},
      {"md5", "whole.md5", md5_of_million_a + "  whole\n"},
      {"sfv", "whole.sfv", "whole " + crc32_of_million_a + "\n"},
      {"crc", "whole.crc", "filename=whole\nsize=1000000\ncrc32=" + crc32_of_million_a + "\n"},
  };
  for (const CheckCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::WorkDirectory directory;
    make_parts("whole");
    write_file(row.companion, row.text);
    PtySession session(testing::linkweft_on(25, 80));
    join(session, "whole", "whole.0*");
    ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
    session.send("\r");
    ASSERT_TRUE(session.wait_for_text(20, std::string(texts::closing_message)));
    EXPECT_EQ(session.terminal().text(21), row.companion + ": OK");
    session.send("\r");
    EXPECT_EQ(session.wait_exit().code, 0);
    EXPECT_TRUE(read_file("whole") == million_a);
  }
}

struct MismatchCase {
  const char* label;
  std::string old_destination;
  std::string damaged_part;
  std::string checksum;
};

TEST(SetsOnTheTerminal, AJoinThatDoesNotMatchEndsWith72AndNoDone) {
  const MismatchCase cases[] = {
      {"a wrong digest", "", "", std::string(64, 'f') + "  whole\n"},
      {"old bytes past the join", million_a + "tail", "", sha256_of_million_a + "  whole\n"},
      {"a damaged part", "", std::string(400'000, 'b'), sha256_of_million_a + "  whole\n"},
  };
  for (const MismatchCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::WorkDirectory directory;
    make_parts("whole");
    if (!row.damaged_part.empty()) write_file("whole.002", row.damaged_part);
    if (!row.old_destination.empty()) write_file("whole", row.old_destination);
    write_file("whole.sha256", row.checksum);
    PtySession session(with_errors_to("errors.txt"));
    join(session, "whole", "whole.0*");
    ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
    session.send("\r");
    EXPECT_EQ(session.wait_exit().code, 72);
    testing::expect_error_line(session, 20, "Error 72  at pgm-ctr: 262");
    EXPECT_EQ(session.terminal().text(21), "") << "no DONE!";
    // Both digests, the one read and the one the file says.
    const std::string said = row.checksum.substr(0, 64);
    const std::regex line("linkweft: whole: SHA-256 is ([0-9a-f]{64}), whole.sha256 says " + said +
                          " \\(error 72\\)\n");
    std::smatch found;
    const std::string errors = read_file("errors.txt");
    ASSERT_TRUE(std::regex_match(errors, found, line)) << errors;
    EXPECT_NE(found[1].str(), said);
  }
}

TEST(SetsOnTheTerminal, ASetTooLargeForTheDestinationsDiskIsRefusedBeforeItsFirstByte) {
  testing::WorkDirectory directory;
  testing::ScratchMount small(directory.path() + "/small", 512 << 10);
  if (!small.mounted()) GTEST_SKIP() << small.why_not();
  make_parts("x");
  PtySession session(with_errors_to("errors.txt"));
  join(session, "small/whole", "x.0*");
  EXPECT_EQ(session.wait_exit().code, 61);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:small/whole\r\nFILES APPENDED:\r\nx.001");
  EXPECT_FALSE(testing::file_exists("small/whole")) << "the destination it made, removed";
  EXPECT_NE(read_file("errors.txt").find("linkweft: small/whole: the set needs 1000000 bytes (1.0 MB) more"),
            std::string::npos)
      << read_file("errors.txt");
}

}  // namespace
}  // namespace linkweft
