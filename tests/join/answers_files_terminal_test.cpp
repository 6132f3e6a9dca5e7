// Answers files in the encodings editors write, on the real binary with its
// standard input a file: a UTF-8 mark dropped, UTF-16 with its mark decoded
// (made with iconv, as PowerShell or Notepad would write them); a file with
// bytes that are no text ends the run with error 64 at the reply that holds
// them, and nothing is created for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/plain_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::write_file;

const std::string destination = "\u00FCn\u00EFcode.bin";

// linkweft with answers.txt as its standard input.
testing::PlainRun run_on_answers() {
  testing::PlainRunOptions options;
  options.command = {"/bin/sh", "-c", "exec \"$0\" < answers.txt", LINKWEFT_BINARY};
  return testing::run_plainly(options);
}

void make_sources() {
  write_file("caf\u00E9.txt", "abc");
  write_file("\u4E2D\u6587.txt", "zhongwen");
}

TEST(AnswersFile, EveryEncodingAnEditorWritesIsJoinedAsMeant) {
  struct Case {
    const char* what;
    std::string encoding;
    std::string mark;
    std::string line_end;
  };
  const Case cases[] = {
      {"utf-8", "UTF-8", "", "\n"},
      {"utf-8 with its mark", "UTF-8", "\xEF\xBB\xBF", "\r\n"},
      {"utf-16le with its mark", "UTF-16LE", "\xFF\xFE", "\r\n"},
      {"utf-16be with its mark", "UTF-16BE", "\xFE\xFF", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WorkDirectory directory;
    make_sources();
    const std::string& e = c.line_end;
    write_file("answers.txt",
               c.mark + testing::encoded_by_iconv(
                            destination + e + "caf\u00E9.txt" + e + "\u4E2D\u6587.txt" + e + e + e, c.encoding));
    const testing::PlainRun run = run_on_answers();
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(read_file(destination), "abczhongwen");
    EXPECT_EQ(read_file("report.txt"),
              "NAME OF DESTINATION FILE:" + destination +
                  "\r\nFILES APPENDED:\r\ncaf\u00E9.txt 3 bytes\r\n\u4E2D\u6587.txt 8 bytes\r\n");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      ++entries;
      EXPECT_NE(entry.path().filename().string().rfind("\xEF\xBB\xBF", 0), 0u) << "a name that starts with the mark";
    }
    EXPECT_EQ(entries, 5) << "two sources, the destination, the report and the answers";
  }
}

// Each refusal says its reason: bytes no text of the encoding read, or
// UTF-16 without the mark that tells it is UTF-16.
TEST(AnswersFile, BytesThatAreNoTextEndTheRunAtTheirReply) {
  struct Case {
    const char* what;
    const char* encoding;
    std::string answers;  // written in UTF-8 here, in `encoding` to the file
    int line;
    const char* error_line;
    bool report_made;
    std::string words;
  };
  const std::string not_text = "holds bytes that are not text";
  const std::string no_mark = "holds NUL bytes, as UTF-16 does without its byte order mark";
  const Case cases[] = {
      {"the destination", "LATIN1", "d\u00E9st.bin\ncaf\u00E9.txt\n\n\n", 1, "Error 64  at pgm-ctr: 81", false,
       not_text},
      {"a source", "LATIN1", "out.bin\ncaf\u00E9.txt\n\n\n", 2, "Error 64  at pgm-ctr: 205", true, not_text},
      {"utf-16le without its mark", "UTF-16LE", "out.bin\r\ncaf\u00E9.txt\r\n\r\n\r\n", 1, "Error 64  at pgm-ctr: 81",
       false, no_mark},
      {"utf-16be without its mark", "UTF-16BE", "out.bin\n\n\n", 1, "Error 64  at pgm-ctr: 81", false, no_mark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WorkDirectory directory;
    make_sources();
    write_file("answers.txt", testing::encoded_by_iconv(c.answers, c.encoding));
    const testing::PlainRun run = run_on_answers();
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_NE(run.output.find(c.error_line), std::string::npos) << run.output;
    EXPECT_NE(
        run.errors.find("linkweft: line " + std::to_string(c.line) + " of standard input: " + c.words + " (error 64)"),
        std::string::npos)
        << run.errors;
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
    // The sources and the answers; for a source, the destination and the
    // report too, which name nothing after the destination.
    EXPECT_EQ(entries, c.report_made ? 5 : 3);
    if (c.report_made) {
      EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:out.bin\r\nFILES APPENDED:\r\n");
    }
  }
}

}  // namespace
}  // namespace linkweft
