// linkweft.exe under Wine on a pseudo-terminal of 80x25, read back through
// libvterm as the terminal tests read linkweft: Wine's console draws the
// console's cells on the terminal, so what libvterm shows is what the
// program wrote into its console. Where Wine's console, and not the
// program, makes a difference, the test says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/wine_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::answer;
using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;
using testing::pc_colours::black;
using testing::pc_colours::light_green;
using testing::pc_colours::light_grey;

const testing::WineSetup wine{LINKWEFT_WINDOWS_PROGRAM, LINKWEFT_WINE_PREFIX, LINKWEFT_WINE_RUN};

// STATUS_CONTROL_C_EXIT, as a Windows parent sees it, and as Wine hands it
// to a Linux parent: its low byte.
constexpr unsigned long control_c_exit = 0xC000013Au;
constexpr int control_c_exit_under_wine = 0x3A;

// `text` as VirtualTerminal::text gives a row: without its trailing blanks.
std::string trimmed(std::string_view text) { return std::string(text.substr(0, text.find_last_not_of(' ') + 1)); }

// Whether the cell shows `foreground` on `background`. Wine's console draws
// its own default attribute, light grey on black, in the terminal's default
// colours: there either half reads as libvterm's default colour.
bool shows_colours(const VirtualTerminal& t, int row, int column, int foreground, int background) {
  const auto part_shows = [](int shown, int wanted, int wine_default) {
    return shown == wanted || (wanted == wine_default && shown == VirtualTerminal::default_colour);
  };
  return part_shows(t.foreground(row, column), foreground, light_grey) &&
         part_shows(t.background(row, column), background, black);
}

class OnWineConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::start_wine_off_terminals(wine); }

  OnWineConsole() : session(testing::windows_program_on(wine, 25, 80)) {}

  testing::WorkDirectory directory;
  PtySession session;
};

TEST_F(OnWineConsole, FirstScreenCellByCell) {
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  const VirtualTerminal& t = session.terminal();
  EXPECT_EQ(t.text(1), std::string(texts::title_line));
  EXPECT_EQ(t.text(2), std::string(texts::author_line));
  EXPECT_EQ(t.text(3), std::string(texts::email_line));
  EXPECT_EQ(t.text(4), std::string(texts::web_line));
  for (int row : {5, 6, 7, 11, 12, 13}) EXPECT_EQ(t.text(row), "") << row;
  EXPECT_EQ(t.text(8), trimmed(texts::help_text.substr(0, 80)));
  EXPECT_EQ(t.text(9), trimmed(texts::help_text.substr(80, 80)));
  EXPECT_EQ(t.text(10), trimmed(texts::help_text.substr(160, 80)));
  EXPECT_EQ(t.text(14), std::string(texts::destination_prompt));
  for (int row = 15; row <= 25; ++row) EXPECT_EQ(t.text(row), "") << row;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_TRUE(shows_colours(t, row, column, light_green, black)) << row << "," << column;
      EXPECT_FALSE(t.blink(row, column));
    }
  }
}

// The destination prompt waits for its reply, and Wine's console takes keys.
bool ready_for_keys(PtySession& session) {
  return testing::wait_for_destination_prompt(session) && testing::wait_for_raw_input(session);
}

const std::string destination_prompt(texts::destination_prompt);
const std::string source_prompt(texts::source_prompt);

// Waits until row 14 shows the destination prompt followed by `reply`, the
// cursor after it.
bool destination_reply_shows(PtySession& session, const std::string& reply) {
  return session.wait_for([&](const VirtualTerminal& t) {
    return t.text(14) == destination_prompt + reply && t.cursor_row() == 14 &&
           t.cursor_column() == 43 + static_cast<int>(reply.size());
  });
}

TEST_F(OnWineConsole, EditingKeys) {
  ASSERT_TRUE(ready_for_keys(session));
  session.send("abcdef");
  ASSERT_TRUE(destination_reply_shows(session, "abcdef"));
  session.send("\x7f");  // Backspace
  ASSERT_TRUE(destination_reply_shows(session, "abcde"));
  session.send("\x08");  // Ctrl+H
  ASSERT_TRUE(destination_reply_shows(session, "abcd"));
  session.send("\x1b[D");  // Left arrow
  ASSERT_TRUE(destination_reply_shows(session, "abc"));
  // Right arrow, F1, Ctrl+A, Delete and Home change nothing; the x
  // typed after them shows they were all read. Two keys cannot be shown
  // through Wine's console: it takes a byte above 7Fh from the terminal as
  // its low seven bits (a UTF-8 letter arrives as two ASCII characters),
  // and it never gives a lone ESC as the Esc key, waiting for a sequence to
  // go on. Both are the unit tests' (key_events_test).
  session.send("\x1b[C\x1bOP\x01\x1b[3~\x1b[Hx");
  ASSERT_TRUE(destination_reply_shows(session, "abcx"));
  for (int column = 43; column <= 46; ++column) {
    EXPECT_TRUE(shows_colours(session.terminal(), 14, column, light_green, black)) << column;
  }
  session.send("\x7f\x7f\x7f\x7f\x7f");
  ASSERT_TRUE(destination_reply_shows(session, ""));
  EXPECT_EQ(session.terminal().text(13), "") << "the prompt stays, nothing above changes";
  session.send("d\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n");
}

TEST_F(OnWineConsole, WholeDialogueGivesExactFiles) {
  ASSERT_TRUE(ready_for_keys(session));
  testing::expect_worked_example(session);
}

// Tab and Shift+Tab from the terminal reach the program as the console's
// own Tab key events; each completion shows in place, a folder's with its
// backslash, and a Tab with nothing to complete changes nothing. (Its beep
// is a BEL written to the console, which Wine's console does not pass on
// to the terminal; the in-process tests hear it.)
TEST_F(OnWineConsole, TabAndShiftTabCompleteTheName) {
  write_file("film.001", "one");
  write_file("film.002", "two");
  write_file("film.010", "ten");
  std::filesystem::create_directory("Sub");
  write_file("Sub/inner.bin", "inner");
  ASSERT_TRUE(ready_for_keys(session));
  session.send("f\t");
  ASSERT_TRUE(destination_reply_shows(session, "film.0"));
  session.send("\t");
  ASSERT_TRUE(destination_reply_shows(session, "film.001"));
  session.send("\x1b[Z");
  ASSERT_TRUE(destination_reply_shows(session, "film.010"));
  session.send("\x1b[Z");
  ASSERT_TRUE(destination_reply_shows(session, "film.002"));
  // Backspaces: Wine's console gives no lone Esc (see EditingKeys).
  session.send(std::string(8, '\x7f'));
  ASSERT_TRUE(destination_reply_shows(session, ""));
  session.send("su\t\t");
  ASSERT_TRUE(destination_reply_shows(session, "Sub\\inner.bin"));
  session.send("\x7f\x7f\x7f\x7fzz\tq");
  ASSERT_TRUE(destination_reply_shows(session, "Sub\\innerzzq"));
  EXPECT_EQ(session.terminal().text(15), "") << "no row added";
  session.send("\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:Sub\\innerzzq\r\nFILES APPENDED:\r\n");
}

// A pattern joins every part in natural order, each reported as typed.
TEST_F(OnWineConsole, PatternJoinsThePartsInNaturalOrder) {
  std::string expected;
  std::string lines;
  for (int part = 1; part <= 12; ++part) {
    const std::string name = "x." + std::to_string(part);
    write_file(name, "<" + name + ">");
    expected += "<" + name + ">";
    lines += name + " " + std::to_string(name.size() + 2) + " bytes\r\n";
  }
  ASSERT_TRUE(ready_for_keys(session));
  ASSERT_TRUE(answer(session, "whole", 15, source_prompt, 16));
  ASSERT_TRUE(answer(session, "x.*", 17, source_prompt, 18));
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(session.terminal().text(16), "x.*");
  EXPECT_EQ(read_file("whole"), expected);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:whole\r\nFILES APPENDED:\r\n" + lines);
}

// The parts of a set with the checksum file that came with them: the check
// is said below DONE!, as on Linux.
TEST_F(OnWineConsole, ASetIsCheckedAgainstItsChecksumFile) {
  const std::string million_a(1'000'000, 'a');
  write_file("film.001", million_a.substr(0, 600'000));
  write_file("film.002", million_a.substr(600'000));
  write_file("film.sha256", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0  film\n");
  ASSERT_TRUE(ready_for_keys(session));
  ASSERT_TRUE(answer(session, "film", 15, source_prompt, 16));
  ASSERT_TRUE(answer(session, "film.0*", 17, source_prompt, 18));
  session.send("\r");
  ASSERT_TRUE(session.wait_for_text(20, std::string(texts::closing_message)));
  EXPECT_EQ(session.terminal().text(21), "film.sha256: OK");
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_TRUE(read_file("film") == million_a);
}

TEST_F(OnWineConsole, MissingDirectoryEndsWithItsErrorLine) {
  ASSERT_TRUE(ready_for_keys(session));
  ASSERT_TRUE(answer(session, "d", 15, source_prompt, 16));
  session.send("nowhere\\part.dat\r");
  EXPECT_EQ(session.wait_exit().code, 76);
  const VirtualTerminal& t = session.terminal();
  EXPECT_EQ(t.text(16), "nowhere\\part.dat");
  EXPECT_EQ(t.text(17), "");
  EXPECT_EQ(t.text(18), "Error 76  at pgm-ctr: 311");
  for (int column = 1; column <= 26; ++column) {
    EXPECT_TRUE(shows_colours(t, 18, column, light_grey, black)) << column;
  }
  EXPECT_EQ(t.text(19).rfind("linkweft: nowhere\\part.dat: cannot open: ", 0), 0U) << "the failure in words";
  EXPECT_NE(t.text(19).find(" (error 76)"), std::string::npos);
  EXPECT_EQ(t.cursor_row(), 20) << "the shell's prompt on a fresh line";
  EXPECT_EQ(t.cursor_column(), 1);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\nnowhere\\part.dat");
  EXPECT_FALSE(testing::file_exists("nowhere"));
}

TEST_F(OnWineConsole, CtrlCAtAPromptEndsAsWindowsReportsItWithFilesClosed) {
  write_file("S", "abc");
  ASSERT_TRUE(ready_for_keys(session));
  ASSERT_TRUE(answer(session, "d", 15, source_prompt, 16));
  ASSERT_TRUE(answer(session, "s", 17, source_prompt, 18));
  session.send("typed");
  ASSERT_TRUE(session.wait_for_text(18, "typed"));
  session.send("\x03");
  EXPECT_EQ(session.wait_exit().code, control_c_exit_under_wine);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\ns 3 bytes\r\n");
  EXPECT_EQ(read_file("d"), "abc");
  EXPECT_EQ(session.terminal().text(18), "typed") << "no error line";
  EXPECT_EQ(session.terminal().text(19), "linkweft: interrupted at the question for a source");
  EXPECT_EQ(session.terminal().cursor_row(), 20);
  EXPECT_EQ(session.terminal().cursor_column(), 1);
}

// After DONE! the join is complete: a break there ends with 0.
TEST_F(OnWineConsole, CtrlCAfterDoneEndsWithZero) {
  ASSERT_TRUE(ready_for_keys(session));
  ASSERT_TRUE(answer(session, "d", 15, source_prompt, 16));
  session.send("\r");
  ASSERT_TRUE(session.wait_for_text(18, std::string(texts::closing_message)));
  session.send("\x03");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n");
}

// The lines of the probe's state file, by what comes before the colon.
std::map<std::string, std::string> probe_lines() {
  std::map<std::string, std::string> lines;
  std::istringstream text(read_file("STATE"));
  for (std::string line; std::getline(text, line);) lines[line.substr(0, line.find(':'))] = line.substr(line.find(':'));
  return lines;
}

const testing::WineSetup probe{LINKWEFT_CONSOLE_PROBE, wine.prefix, wine.wine_run};

// A run of linkweft.exe from console_probe.exe, which stands in for the
// command shell: the console's state before and after the run, and where
// the cursor was left.
struct WayOutCase {
  const char* name;
  std::string reply;   // typed at the destination prompt, and waited for
  std::string ending;  // typed after it
  unsigned long exit_code;
  int cursor_row, cursor_column;  // where the shell carries on
  std::string left = "";          // the keys left in the console for the shell
};

void PrintTo(const WayOutCase& way_out, std::ostream* out) { *out << way_out.name; }

class ConsoleGivenBack : public ::testing::TestWithParam<WayOutCase> {
 protected:
  static void SetUpTestSuite() { testing::start_wine_off_terminals(wine); }

  testing::WorkDirectory directory;
};

TEST_P(ConsoleGivenBack, ModesAttributeCursorTitleAndBuffer) {
  const WayOutCase& way_out = GetParam();
  PtySession session(testing::windows_program_on(probe, 25, 80, {"STATE", wine.program.string()}));
  ASSERT_TRUE(ready_for_keys(session));
  session.send(way_out.reply);
  ASSERT_TRUE(destination_reply_shows(session, way_out.reply));
  session.send(way_out.ending);
  EXPECT_EQ(session.wait_exit().code, 0) << "the probe";
  const std::map<std::string, std::string> lines = probe_lines();
  for (const char* line : {"before", "after", "end", "left"}) ASSERT_EQ(lines.count(line), 1u) << read_file("STATE");
  EXPECT_EQ(lines.at("after"), lines.at("before"));
  // The probe's cursor stood at the top left, so grid row 1 is buffer row 0.
  EXPECT_EQ(lines.at("end"), ": cursor=" + std::to_string(way_out.cursor_column - 1) + "," +
                                 std::to_string(way_out.cursor_row - 1) + " exit=" + std::to_string(way_out.exit_code));
  EXPECT_EQ(lines.at("left"), ": " + way_out.left);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, ConsoleGivenBack,
                         ::testing::Values(WayOutCase{"NormalEnd", "d", "\r\r\r", 0, 20, 1},
                                           // Typed in the same burst after the last reply: the shell's.
                                           WayOutCase{"KeysAfterTheLastReply", "d", "\r\r\rdir\r", 0, 20, 1, "dir\\r"},
                                           // Each below the line that says where it stopped.
                                           WayOutCase{"CtrlCAtAPrompt", "typed", "\x03", control_c_exit, 16, 1},
                                           WayOutCase{"FatalError", "nowhere\\d", "\r", 76, 18, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// Replies from a file on standard input while the screen is the console:
// the names of every script, each in the console's cells as it keeps them
// (read back by the probe: Wine's console draws both halves of a wide
// character on a terminal), created as typed; the run ends as the replies
// do.
struct ConsoleScript {
  const char* name;
  std::string keys;
  unsigned long exit_code;
  std::vector<std::pair<int, std::string>> rows;  // as the console's cells hold them
  std::vector<std::string> files;                 // created by their names
  std::string errors = "linkweft: standard input ended before the dialogue did\r\n";
};

void PrintTo(const ConsoleScript& script, std::ostream* out) { *out << script.name; }

class RepliesOnStandardInput : public ::testing::TestWithParam<ConsoleScript> {
 protected:
  static void SetUpTestSuite() { testing::start_wine_off_terminals(wine); }
  testing::WorkDirectory directory;
};

TEST_P(RepliesOnStandardInput, ComeFromItWithTheScreenInTheConsole) {
  const ConsoleScript& script = GetParam();
  write_file("KEYS", script.keys);
  testing::PtyOptions options = testing::windows_program_on(probe, 25, 80, {"STATE", wine.program.string(), "KEYS"});
  std::vector<std::string> program = std::move(options.command);
  options.command = {"/bin/sh", "-c", "exec \"$@\" 2>ERRORS", "sh"};
  options.command.insert(options.command.end(), program.begin(), program.end());
  PtySession session(options);
  EXPECT_EQ(session.wait_exit().code, 0) << "the probe";
  const std::map<std::string, std::string> lines = probe_lines();
  EXPECT_EQ(lines.at("end").substr(lines.at("end").find("exit=")), "exit=" + std::to_string(script.exit_code));
  for (const auto& [row, text] : script.rows) {
    const std::string key = "row " + std::to_string(row);
    EXPECT_EQ(lines.count(key) ? lines.at(key) : "(blank)", ": " + text) << read_file("STATE");
    for (int column = 1; column <= static_cast<int>(testing::characters_of(text).size()); ++column) {
      EXPECT_TRUE(shows_colours(session.terminal(), row, column, light_green, black)) << row << "," << column;
    }
  }
  for (const std::string& file : script.files) EXPECT_TRUE(testing::file_exists(file)) << file;
  EXPECT_EQ(read_file("ERRORS"), script.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RepliesOnStandardInput,
    ::testing::Values(
        // Ending at a source question keeps every row where it was typed. A
        // wide character fills two cells, one beyond U+FFFF, which no
        // console cell holds, the stand-in and a blank.
        ConsoleScript{
            "NamesInEveryScript",
            "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.txt\r\nprice\u20AC.txt\r\n"
            "\u0420\u0443\u0441\u0441\u043A\u0438\u0439.txt\r\n\u65E5\u672C\u8A9E.txt\r\n\U0001F600.bin\r\n",
            3,
            {{14, "insert name+extention of destination file?\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.txt"},
             {16, "price\u20AC.txt"},
             {18, "\u0420\u0443\u0441\u0441\u043A\u0438\u0439.txt"},
             {20, "\u65E5\u672C\u8A9E.txt"},
             {22, "\u25A0 .bin"}},
            {"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.txt", "price\u20AC.txt",
             "\u0420\u0443\u0441\u0441\u043A\u0438\u0439.txt", "\u65E5\u672C\u8A9E.txt", "\U0001F600.bin"}},
        // A letter and its mark in one cell, as the character they compose.
        ConsoleScript{"CombiningKoreanHebrewAndPc",
                      "cafe\u0301.txt\n\uD55C\uAD6D\uC5B4.txt\n\u05E9\u05DC\u05D5\u05DD.txt\n\u00C4rger "
                      "\u2554\u2550\u2557.txt\n",
                      3,
                      {{14, "insert name+extention of destination file?caf\u00E9.txt"},
                       {16, "\uD55C\uAD6D\uC5B4.txt"},
                       {18, "\u05E9\u05DC\u05D5\u05DD.txt"},
                       {20, "\u00C4rger \u2554\u2550\u2557.txt"}},
                      {"cafe\u0301.txt", "\uD55C\uAD6D\uC5B4.txt", "\u05E9\u05DC\u05D5\u05DD.txt",
                       "\u00C4rger \u2554\u2550\u2557.txt"}},
        ConsoleScript{"LastLineWithoutItsLineEnd",
                      "d\r\n\r\nlast",
                      0,
                      {{18, "DONE! ( see 'report.txt' file)"}, {19, "last"}},
                      {"d"},
                      ""},
        ConsoleScript{"EndingBeforeDone", "d\r\ns", 3, {{16, "s"}}, {"d", "s"}},
        ConsoleScript{"CtrlCByteIsTheBreak",
                      "d\r\x03\r\r",
                      control_c_exit,
                      {},
                      {"d"},
                      "linkweft: interrupted at the question for a source\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Names in a wide script, completed by Tab (Wine's console passes no UTF-8
// from the terminal): each press shows its own name, and the console keeps
// each character in two cells (read back by the probe, as Wine's console
// draws both halves on a terminal).
TEST(WideNamesOnTheConsole, TabsChoicesTellApartInTwoCellsEach) {
  testing::start_wine_off_terminals(wine);
  testing::WorkDirectory directory;
  std::filesystem::create_directory("names");
  write_file("names/\u4E2D\u6587.txt", "zhongwen");
  write_file("names/\u65E5\u672C.txt", "nihon");
  PtySession session(testing::windows_program_on(probe, 25, 80, {"STATE", wine.program.string()}));
  ASSERT_TRUE(ready_for_keys(session));
  session.send("names\\");
  ASSERT_TRUE(destination_reply_shows(session, "names\\"));
  // Each press seen on the terminal by its first character, wherever Wine's
  // drawing puts it.
  for (const char* first : {"\u4E2D", "\u65E5"}) {
    session.send("\t");
    ASSERT_TRUE(session.wait_for([&](const VirtualTerminal& t) { return t.text(14).find(first) != std::string::npos; }))
        << session.dump();
  }
  session.send("\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << "the probe";
  const std::map<std::string, std::string> lines = probe_lines();
  EXPECT_EQ(lines.at("row 14"), ": " + destination_prompt + "names\\\u65E5\u672C.txt") << read_file("STATE");
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:names\\\u65E5\u672C.txt\r\nFILES APPENDED:\r\n");
}

// Answers files as PowerShell, Notepad or a code-page editor writes them,
// without a console: each joined as meant; a byte that is no character of
// the code page ends the run at its reply.
TEST(AnswersFileOnWindows, EveryEncodingAnEditorWritesIsJoinedAsMeant) {
  struct Case {
    const char* what;
    std::string answers;
    int exit_code;
    std::string report;
  };
  const std::string lines = "d\r\ncaf\u00E9.txt\r\n\r\n\r\n";
  const std::string joined = "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\ncaf\u00E9.txt 3 bytes\r\n";
  const Case cases[] = {
      {"utf-8", lines, 0, joined},
      {"utf-8 with its mark (Notepad)", "\xEF\xBB\xBF" + lines, 0, joined},
      {"utf-16le with its mark (PowerShell 5.1)", "\xFF\xFE" + testing::encoded_by_iconv(lines, "UTF-16LE"), 0, joined},
      {"utf-16be with its mark", "\xFE\xFF" + testing::encoded_by_iconv(lines, "UTF-16BE"), 0, joined},
      {"the ANSI code page", testing::encoded_by_iconv(lines, "CP1252"), 0, joined},
      {"a byte the code page has no character for", "d\r\ncaf\x81.txt\r\n\r\n\r\n", 64,
       "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n"},
  };
  testing::start_wine_off_terminals(wine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WorkDirectory directory;
    write_file("caf\u00E9.txt", "abc");
    testing::PlainRunOptions options = testing::windows_program_without_console(wine);
    options.input = c.answers;
    const testing::PlainRun run = testing::run_plainly(options);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
    EXPECT_EQ(read_file("report.txt"), c.report);
    if (c.exit_code == 64) {
      EXPECT_NE(run.errors.find("line 2 of standard input: holds bytes that are not text (error 64)"),
                std::string::npos)
          << run.errors;
    }
  }
}

// A script on standard input with no console at all: the keys, the
// transcript on standard output (in CR LF lines), the files and the exit
// status as the Linux program gives them for the same script without a
// terminal, but for the status of a break.
struct ScriptCase {
  const char* name;
  std::string keys;
  int exit_code;
  int exit_code_on_linux;
  std::string report;
  std::string destination;
};

void PrintTo(const ScriptCase& script, std::ostream* out) { *out << script.name; }

class WithoutConsole : public ::testing::TestWithParam<ScriptCase> {
 protected:
  static void SetUpTestSuite() { testing::start_wine_off_terminals(wine); }

  // The run of `options` in a fresh directory holding S, and the files it
  // left there.
  static testing::PlainRun run_in_fresh_directory(testing::PlainRunOptions options, std::string& report,
                                                  std::string& destination) {
    testing::WorkDirectory directory;
    write_file("S", "abc");
    options.input = GetParam().keys;
    testing::PlainRun run = testing::run_plainly(options);
    report = read_file("report.txt");
    destination = read_file("d");
    return run;
  }
};

std::string in_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_P(WithoutConsole, RunsAsTheLinuxProgramDoes) {
  const ScriptCase& script = GetParam();
  std::string linux_report, linux_destination, report, destination;
  const testing::PlainRun on_linux = run_in_fresh_directory({}, linux_report, linux_destination);
  const testing::PlainRun on_windows =
      run_in_fresh_directory(testing::windows_program_without_console(wine), report, destination);
  EXPECT_EQ(on_windows.exit_code, script.exit_code);
  EXPECT_EQ(on_linux.exit_code, script.exit_code_on_linux);
  EXPECT_EQ(report, script.report);
  EXPECT_EQ(linux_report, script.report);
  EXPECT_EQ(destination, script.destination);
  EXPECT_EQ(linux_destination, script.destination);
  EXPECT_EQ(on_windows.output, in_crlf(on_linux.output)) << "the transcript, in the lines of Windows text";
  EXPECT_NE(on_windows.output.find(std::string(texts::title_line)), std::string::npos);
  EXPECT_EQ(on_windows.errors, in_crlf(on_linux.errors));
}

const std::string header_for_d = "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, WithoutConsole,
    ::testing::Values(
        ScriptCase{"EditedRepliesToTheEnd", "dx\x7f\rsz\x1b[D\r\r\r", 0, 0, header_for_d + "s 3 bytes\r\n", "abc"},
        ScriptCase{"KeysRunningOut", "d\rs\r", 3, 3, header_for_d + "s 3 bytes\r\n", "abc"},
        ScriptCase{"KeysEndingAfterDone", "d\rs\r\r", 0, 0, header_for_d + "s 3 bytes\r\n", "abc"},
        ScriptCase{"LastSourceWithoutItsLineEnd", "d\rs", 3, 3, header_for_d + "s 3 bytes\r\n", "abc"},
        ScriptCase{"CtrlCByteIsTheBreak", "d\rs\x03ignored\r", control_c_exit_under_wine, 130, header_for_d, ""},
        ScriptCase{"Names", "d\r\u03B1\u03B2\u03B3.txt\r\u65E5\u672C\u8A9E.txt\r\U0001F600.bin\r\r", 0, 0,
                   header_for_d + "\u03B1\u03B2\u03B3.txt 0 bytes\r\n\u65E5\u672C\u8A9E.txt 0 bytes\r\n"
                                  "\U0001F600.bin 0 bytes\r\n",
                   ""}),
    [](const auto& p) { return std::string(p.param.name); });

// /? answers as --help does, and the help points to the README beside the
// program; both in the lines of Windows text.
// A set's part, by the path Windows gives a program a file is dropped on.
std::string windows_path_of(const std::string& linux_path) {
  std::string path = "Z:" + linux_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void make_film_parts() {
  write_file("film.mkv.001", "one ");
  write_file("film.mkv.002", "two ");
  write_file("film.mkv.003", "ten");
}

// A part dropped on linkweft.exe (or opened with it) joins its whole set into
// the set's name beside it, and the console waits for a key at the end.
TEST(WindowsCommandLine, APartDroppedOnTheProgramJoinsItsSet) {
  testing::start_wine_off_terminals(wine);
  testing::WorkDirectory directory;
  make_film_parts();
  PtySession session(testing::windows_program_on(wine, 25, 80, {windows_path_of(directory.path() + "/film.mkv.001")}));
  ASSERT_TRUE(session.wait_until(
      [] { return testing::file_exists("report.txt") && read_file("report.txt").ends_with("3 bytes\r\n"); }));
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    for (int row = 1; row <= t.rows(); ++row) {
      if (t.text(row) == std::string(texts::closing_message)) return true;
    }
    return false;
  }));
  ASSERT_TRUE(testing::wait_for_raw_input(session));
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("film.mkv"), "one two ten");
}

TEST(WindowsCommandLine, WithoutAConsoleTheArgumentsJoinAsOnLinux) {
  testing::start_wine_off_terminals(wine);
  testing::WorkDirectory directory;
  make_film_parts();
  testing::PlainRunOptions options = testing::windows_program_without_console(wine);
  options.arguments = {windows_path_of(directory.path() + "/film.mkv.002")};
  const testing::PlainRun run = testing::run_plainly(options);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(read_file("film.mkv"), "one two ten");
  EXPECT_NE(run.output.find("DONE!"), std::string::npos) << run.output;
}

TEST(WindowsCommandLine, ArgumentsAreNamesAsGivenAndNeverMade) {
  testing::start_wine_off_terminals(wine);
  testing::WorkDirectory directory;
  write_file("a, b", "commas ");
  write_file("whole", "an older and longer whole");
  testing::PlainRunOptions options = testing::windows_program_without_console(wine);
  options.arguments = {"-o", "whole", "a, b", "gone"};
  testing::PlainRun run = testing::run_plainly(options);
  EXPECT_EQ(run.exit_code, 53) << run.errors;
  EXPECT_FALSE(testing::file_exists("gone")) << "a source named is never made";
  EXPECT_EQ(read_file("whole"), "an older and longer whole") << "not a byte written";

  write_file("gone", "back");
  run = testing::run_plainly(options);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(read_file("whole"), "commas back") << "the name as given, the destination cut to the join";
}

TEST(WindowsCommandLine, SlashQuestionMarkAnswersLikeHelp) {
  testing::start_wine_off_terminals(wine);
  std::string expected;
  for (const char* argument : {"--help", "/?"}) {
    SCOPED_TRACE(argument);
    testing::WorkDirectory directory;
    testing::PlainRunOptions options = testing::windows_program_without_console(wine);
    options.arguments = {argument};
    const testing::PlainRun run = testing::run_plainly(options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("README.txt"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("man linkweft"), std::string::npos);
    EXPECT_NE(run.output.find("0xC000013A"), std::string::npos);
    EXPECT_EQ(run.output.find("\r\r"), std::string::npos);
    EXPECT_EQ(run.output.find('\n'), run.output.find("\r\n") + 1) << "CR LF lines";
    if (expected.empty()) expected = run.output;
    EXPECT_EQ(run.output, expected);
  }
}

}  // namespace
}  // namespace linkweft
