// The real binary where there is no screen to draw on: run by a script with
// no controlling terminal and its output in a pipe or a file, or on a
// terminal that can only print (TERM=dumb). Its output reads like the
// screen, as plain text.

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/plain_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PlainRun;
using testing::PlainRunOptions;
using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;

constexpr char backspace = '\x7f';

// The rows of the first screen above the destination prompt.
std::vector<std::string> banner_rows() {
  const std::string help(texts::help_text);
  return {std::string(texts::title_line),
          std::string(texts::author_line),
          std::string(texts::email_line),
          std::string(texts::web_line),
          "",
          "",
          "",
          help.substr(0, 80),
          help.substr(80, 80),
          help.substr(160, 80),
          "",
          "",
          ""};
}

std::string banner_lines() {
  std::string lines;
  for (const std::string& row : banner_rows()) lines += row + "\n";
  return lines;
}

const std::string source_prompt(texts::source_prompt);
const std::string destination_prompt(texts::destination_prompt);

// A whole dialogue: destination "out" (typed with a slip), source "a", then
// the empty name and the last reply.
const std::string whole_dialogue_keys = std::string("oux") + backspace + "t\ra\r\r0\r";

std::string whole_dialogue_transcript() {
  return banner_lines() + destination_prompt + "out\n" +  // the reply as taken, no erasure
         source_prompt + "\n" + "a\n" +                   // a full-row prompt: the reply below it
         source_prompt + "\n" + "\n" +                    // the empty name leaves its row empty
         "\n" + std::string(texts::closing_message) + "\n" + "0\n";
}

struct Placement {
  const char* name;
  bool output_in_a_file;
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class ScriptedRun : public ::testing::TestWithParam<Placement> {
 protected:
  // Runs with no controlling terminal and keys from a pipe; the output as
  // the pipe or the file received it.
  PlainRun run(const std::string& keys) {
    PlainRunOptions options;
    options.input = keys;
    if (GetParam().output_in_a_file) options.output_file = directory.path() + "/log";
    PlainRun result = testing::run_plainly(options);
    if (GetParam().output_in_a_file) result.output = read_file("log");
    return result;
  }

  testing::WorkDirectory directory;
};

INSTANTIATE_TEST_SUITE_P(Outputs, ScriptedRun, ::testing::Values(Placement{"Pipe", false}, Placement{"File", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(ScriptedRun, WritesTheDialogueAsPlainText) {
  write_file("A", "abc");
  const PlainRun result = run(whole_dialogue_keys);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, whole_dialogue_transcript());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(read_file("out"), "abc");
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\na 3 bytes\r\n");
}

TEST_P(ScriptedRun, TheErrorLineIsOnePlainLineOfItsOwn) {
  const PlainRun result = run("out\rno/such/src\r");
  EXPECT_EQ(result.exit_code, 76);
  const std::string tail = source_prompt + "\nno/such/src\n\nError 76  at pgm-ctr: 311 \n";
  ASSERT_GE(result.output.size(), tail.size());
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

// A last line without its line end is a reply like any other: taken, and
// the transcript shows it as taken.
TEST_P(ScriptedRun, InputEndingMidReplyTakesTheReply) {
  const PlainRun result = run("out\rha");
  EXPECT_EQ(result.exit_code, 3) << "the script ran out before the dialogue's end";
  EXPECT_EQ(result.errors, "linkweft: standard input ended before the dialogue did\n");
  const std::string tail = source_prompt + "\nha\n" + source_prompt + "\n";
  ASSERT_GE(result.output.size(), tail.size());
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\nha 0 bytes\r\n");
}

// --- A terminal that can only print ------------------------------------------

class DumbTerminal : public ::testing::Test {
 protected:
  DumbTerminal() : session(testing::linkweft_on(25, 80, {{"TERM", "dumb"}})) {}

  // Waits until row `row` reads `text` with the cursor after it.
  bool wait_for_row(int row, const std::string& text) {
    return session.wait_for([&](const VirtualTerminal& t) {
      return t.text(row) == text && t.cursor_row() == row && t.cursor_column() == static_cast<int>(text.size()) + 1;
    });
  }

  testing::WorkDirectory directory;
  PtySession session;
};

TEST_F(DumbTerminal, PrintsLinesEchoesAndErasesWithBackspaces) {
  ASSERT_TRUE(wait_for_row(14, destination_prompt));
  const std::vector<std::string> rows = banner_rows();
  for (int row = 1; row <= static_cast<int>(rows.size()); ++row) {
    std::string line = rows[static_cast<std::size_t>(row - 1)];
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.terminal().text(row), line) << "row " << row;
  }
  session.send(std::string("oux") + backspace);
  ASSERT_TRUE(wait_for_row(14, destination_prompt + "ou"));
  session.send("t\r");
  // The source prompt fills its row; the line break comes with the reply.
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) { return t.text(15) == source_prompt; }));
  session.send("a");
  ASSERT_TRUE(wait_for_row(16, "a"));
  EXPECT_EQ(session.terminal().text(14), destination_prompt + "out");
  EXPECT_NE(session.terminal().received().find(destination_prompt + "oux\b \bt\r\n"), std::string::npos);
  session.send("\x03");
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT));
  EXPECT_EQ(session.terminal().received().find('\x1b'), std::string::npos) << "no escape sequence, not even at the end";
  EXPECT_TRUE(testing::same_modes(session.termios_now(), testing::fresh_terminal_modes()));
}

// One column each, so that Backspace keeps its place: a wide or combining
// character prints as the stand-in on a terminal that can only print.
// Each character in the columns a terminal gives it, so the carriage keeps
// step: a wide one over two, erased over both, a mark on its letter.
TEST_F(DumbTerminal, CharactersBeyondAsciiTakeTheirColumns) {
  ASSERT_TRUE(wait_for_row(14, destination_prompt));
  session.send("\u20AC\u65E5e\u0301\u4E00\x7f.txt");
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(14) == destination_prompt + "\u20AC\u65E5e\u0301.txt" && t.cursor_column() == 51;
  })) << session.dump();
  session.send("\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_TRUE(testing::file_exists("\u20AC\u65E5e\u0301.txt"));
}

TEST_F(DumbTerminal, TheShellCarriesOnAtTheStartOfALine) {
  ASSERT_TRUE(wait_for_row(14, destination_prompt));
  session.send("no/such/dir/out\r");
  EXPECT_EQ(session.wait_exit().code, 76);
  EXPECT_EQ(session.terminal().text(16), "Error 76  at pgm-ctr: 136");
  EXPECT_EQ(session.terminal().text(15), "");
  EXPECT_EQ(session.terminal().cursor_row(), 17);
  EXPECT_EQ(session.terminal().cursor_column(), 1);
  EXPECT_EQ(session.terminal().received().find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace linkweft
