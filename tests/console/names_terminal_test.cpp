// Names in any script typed on a terminal: each character in the cells
// terminals give it (a wide one over two, a mark on its letter, read back
// through the terminal's own cells); the name reaches the files exactly as
// typed, found when it exists and created when it does not.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::characters_of;
using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;
using testing::pc_colours::black;
using testing::pc_colours::light_green;

const std::string header_for_d = "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n";
// A wide character: typed last, then erased by one Backspace.
const std::string wide_extra = "\u4E00";

std::size_t entries_here() {
  const std::filesystem::directory_iterator entries(".");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

struct Name {
  const char* title;
  std::string typed;  // UTF-8, as the terminal sends it
  int columns;        // the cells it takes
};

void PrintTo(const Name& name, std::ostream* out) { *out << name.title; }

const Name names[] = {
    {"Euro", "price\u20AC.txt", 10},
    {"Greek", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.txt", 12},
    {"Cyrillic", "\u0420\u0443\u0441\u0441\u043A\u0438\u0439.txt", 11},
    {"Hebrew", "\u05E9\u05DC\u05D5\u05DD.txt", 8},
    {"Japanese", "\u65E5\u672C\u8A9E.txt", 10},
    {"Chinese", "\u4E2D\u6587.txt", 8},
    {"Korean", "\uD55C\uAD6D\uC5B4.txt", 10},
    {"Emoji", "\U0001F600.bin", 6},
    {"CombiningAccent", "cafe\u0301.txt", 8},
    {"MathematicalLetter", "\U0001D400.txt", 5},
    {"PcCharacters", "\u00C4rger \u2554\u2550\u2557.txt", 13},
};

class NameOnTerminal : public ::testing::TestWithParam<Name> {
 protected:
  NameOnTerminal() : session(testing::linkweft_on(25, 80)) {
    EXPECT_TRUE(testing::wait_for_destination_prompt(session));
    session.send("d\r");
    EXPECT_TRUE(testing::wait_for_source_prompt(session, 16));
  }

  // Types the name, checks row 16 as the terminal shows it with the cursor
  // after it, and the same after a wide character typed and erased again.
  void type_the_name() {
    const int after = GetParam().columns + 1;
    session.send(GetParam().typed + wide_extra);
    ASSERT_TRUE(session.wait_for(
        [&](const VirtualTerminal& t) { return t.glyph(16, after) == U'\u4E00' && t.cursor_column() == after + 2; }));
    session.send("\x7f");
    ASSERT_TRUE(session.wait_for([&](const VirtualTerminal& t) {
      return t.glyph(16, after) == U' ' && t.cursor_row() == 16 && t.cursor_column() == after;
    }));
    const VirtualTerminal& screen = session.terminal();
    EXPECT_EQ(screen.text(16), GetParam().typed);
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(screen.foreground(16, column), light_green) << "column " << column;
      EXPECT_EQ(screen.background(16, column), black) << "column " << column;
    }
    EXPECT_EQ(screen.text(15), texts::source_prompt) << "the row above is untouched";
    EXPECT_EQ(screen.text(17), "");
    EXPECT_EQ(screen.bells(), 0) << "no character is refused";
  }

  void finish() {
    session.send("\r");
    ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
    session.send("\r\r");
    EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  }

  testing::WorkDirectory directory;
  PtySession session;
};

INSTANTIATE_TEST_SUITE_P(Names, NameOnTerminal, ::testing::ValuesIn(names),
                         [](const auto& p) { return std::string(p.param.title); });

TEST_P(NameOnTerminal, AnExistingFileIsFoundAndJoined) {
  write_file(GetParam().typed, "bytes of the part");
  type_the_name();
  finish();
  EXPECT_EQ(read_file("d"), "bytes of the part");
  EXPECT_EQ(read_file("report.txt"), header_for_d + GetParam().typed + " 17 bytes\r\n");
}

TEST_P(NameOnTerminal, AMissingFileIsCreatedAsTyped) {
  type_the_name();
  finish();
  EXPECT_TRUE(testing::file_exists(GetParam().typed));
  EXPECT_EQ(read_file(GetParam().typed), "");
  EXPECT_EQ(read_file("report.txt"), header_for_d + GetParam().typed + " 0 bytes\r\n");
  EXPECT_EQ(entries_here(), 3u) << "d, report.txt and the name: nothing else";
}

// 255 characters, 506 bytes in UTF-8: taken whole, and refused by the file
// system as a bad file name.
TEST(LongNameOnTerminal, TooLongInUtf8IsABadFileName) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("d\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  std::string name;
  for (int i = 0; i < 251; ++i) name += "\u00E9";
  name += ".txt";
  session.send(name + "dropped");
  ASSERT_TRUE(
      session.wait_for([](const VirtualTerminal& t) { return t.cursor_row() == 19 && t.cursor_column() == 16; }));
  const std::u32string cells = characters_of(name);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int row = 16 + static_cast<int>(i / 80);
    const int column = 1 + static_cast<int>(i % 80);
    EXPECT_EQ(session.terminal().glyph(row, column), cells[i]) << row << "," << column;
  }
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 64);
  testing::expect_error_line(session, 21, "Error 64  at pgm-ctr: 311");
  EXPECT_EQ(read_file("report.txt"), header_for_d + name);
  EXPECT_EQ(entries_here(), 2u) << "d and report.txt";
}

}  // namespace
}  // namespace linkweft
