// Tab and Shift+Tab on a terminal, on the real binary: the name typed at a
// prompt completed in place against the files there, the bell when nothing
// completes it, and the reply the join takes being the name shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;
using testing::pc_colours::black;
using testing::pc_colours::light_green;

constexpr const char* shift_tab = "\x1b[Z";

// The files every case completes against.
void make_files() {
  write_file("film.mkv.001", "one");
  write_file("film.mkv.002", "two!");
  write_file("film.mkv.003", "three");
  write_file("notes.txt", "some notes");
  write_file("Mixed.DAT", "mixed");
  std::filesystem::create_directory("sub");
  write_file("sub/inner.bin", "inner");
}

struct TabCase {
  const char* title;
  std::string keys;   // typed at the source prompt, before Enter
  std::string shown;  // the reply row afterwards
  int bells;
  std::string count;  // the report's count for it
};

void PrintTo(const TabCase& c, std::ostream* out) { *out << c.title; }

std::string cycle_of(int tabs) { return "fi" + std::string(static_cast<std::size_t>(tabs), '\t'); }

const TabCase tab_cases[] = {
    {"OneMatch", "no\t", "notes.txt", 0, "10"},
    {"SeveralLongestFirst", cycle_of(1), "film.mkv.00", 0, "0"},
    {"SeveralThenEachInTurn", cycle_of(3), "film.mkv.002", 0, "4"},
    {"SeveralRoundAgain", cycle_of(5), "film.mkv.001", 0, "3"},
    {"ShiftTabTheOneBefore", cycle_of(3) + shift_tab, "film.mkv.001", 0, "3"},
    {"ShiftTabFirstIsTheLast", std::string("film.mkv.00") + shift_tab, "film.mkv.003", 0, "5"},
    {"ShiftTabFirstPassesWhatTheyShare", std::string("fi") + shift_tab, "film.mkv.003", 0, "5"},
    {"ShiftTabThenTabGoesRound", std::string("fi") + shift_tab + "\t", "film.mkv.001", 0, "3"},
    {"NoMatchRings", "zz\t", "zz", 1, "0"},
    {"AnotherKeyEndsTheCycle", cycle_of(2) + "\x7f" + "3\t", "film.mkv.003", 0, "5"},
    {"SubdirectoryThenItsEntry", "su\t\t", "sub/inner.bin", 0, "5"},
    {"SubdirectoryTypedThenEntry", "sub/i\t", "sub/inner.bin", 0, "5"},
    {"AcrossCase", "MIX\t", "Mixed.DAT", 0, "5"},
    {"DirectoryAcrossCase", "SUB/IN\t", "SUB/inner.bin", 0, "5"},
};

class TabOnTerminal : public ::testing::TestWithParam<TabCase> {
 protected:
  TabOnTerminal() : session(testing::linkweft_on(25, 80)) { make_files(); }

  testing::WorkDirectory directory;
  PtySession session;
};

INSTANTIATE_TEST_SUITE_P(Keys, TabOnTerminal, ::testing::ValuesIn(tab_cases),
                         [](const auto& p) { return std::string(p.param.title); });

// What the keys leave on the reply's row is the reply: the report names it.
// Cycling adds no row: the next question comes on the row below.
TEST_P(TabOnTerminal, CompletesInPlaceAtTheSourcePrompt) {
  const TabCase& c = GetParam();
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("d\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send(c.keys);
  session.send("\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  const VirtualTerminal& screen = session.terminal();
  EXPECT_EQ(screen.text(16), c.shown);
  EXPECT_EQ(screen.text(17), std::string(texts::source_prompt));
  EXPECT_EQ(screen.bells(), c.bells);
  for (int column = 1; column <= static_cast<int>(c.shown.size()); ++column) {
    EXPECT_EQ(screen.foreground(16, column), light_green) << column;
    EXPECT_EQ(screen.background(16, column), black) << column;
  }
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_EQ(read_file("report.txt"),
            "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n" + c.shown + " " + c.count + " bytes\r\n");
}

// Each press shows at once, the cursor after the name, on the one row.
TEST(TabAtTheDestinationPrompt, ShowsEachNameInTurnWithTheCursorAfterIt) {
  testing::WorkDirectory directory;
  make_files();
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  const std::string prompt(texts::destination_prompt);
  const auto shows = [&](const std::string& reply) {
    return session.wait_for([&](const VirtualTerminal& t) {
      return t.text(14) == prompt + reply && t.cursor_row() == 14 &&
             t.cursor_column() == 43 + static_cast<int>(reply.size()) && t.cursor_visible();
    });
  };
  session.send("f\t");
  ASSERT_TRUE(shows("film.mkv.00"));
  for (const char* name : {"film.mkv.001", "film.mkv.002", "film.mkv.003", "film.mkv.001"}) {
    session.send("\t");
    ASSERT_TRUE(shows(name));
  }
  session.send(shift_tab);
  ASSERT_TRUE(shows("film.mkv.003"));
  session.send("\x1b[D\x1b[D\x1b[D\x1b[D");  // Left arrow, four times
  ASSERT_TRUE(shows("film.mkv"));
  session.send("\t");
  ASSERT_TRUE(shows("film.mkv.00")) << "completed afresh after another key";
  EXPECT_EQ(session.terminal().text(15), "");
  EXPECT_EQ(session.terminal().bells(), 0);
  session.send("\x1b");
  ASSERT_TRUE(shows(""));
  // Every name here, Shift+Tab from the last: sub/, then notes.txt.
  session.send(shift_tab);
  ASSERT_TRUE(shows("sub/"));
  session.send(shift_tab);
  ASSERT_TRUE(shows("notes.txt"));
  session.send("\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_EQ(read_file("notes.txt"), "some notes") << "opened, not cut: a destination is written over";
}

// Names in a wide script tell apart as Tab cycles through them: each press
// shows its own characters over two cells each, the cursor after them.
TEST(TabThroughWideNames, EachPressShowsItsOwnName) {
  testing::WorkDirectory directory;
  std::filesystem::create_directory("names");
  write_file("names/\u4E2D\u6587.txt", "zhongwen");
  write_file("names/\u65E5\u672C.txt", "nihon");
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("d\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  const auto shows = [&](const std::string& reply, int cursor_column) {
    return session.wait_for([&](const VirtualTerminal& t) {
      return t.text(16) == reply && t.cursor_row() == 16 && t.cursor_column() == cursor_column;
    });
  };
  session.send("names/");
  ASSERT_TRUE(shows("names/", 7));
  // Each press shows another name than the one before: what is seen is the
  // press's own.
  for (const char* name : {"names/\u4E2D\u6587.txt", "names/\u65E5\u672C.txt", "names/\u4E2D\u6587.txt"}) {
    session.send("\t");
    ASSERT_TRUE(shows(name, 15)) << session.dump();
  }
  session.send(shift_tab);
  ASSERT_TRUE(shows("names/\u65E5\u672C.txt", 15));
  EXPECT_EQ(session.terminal().glyph(16, 7), U'\u65E5');
  EXPECT_EQ(session.terminal().glyph(16, 9), U'\u672C');
  session.send("\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_EQ(read_file("d"), "nihon");
}

}  // namespace
}  // namespace linkweft
