// linkweft.exe under Wine on a pseudo-terminal of 80x25, read back through
// libvterm as the terminal tests read linkweft: Wine's console draws the
// console's cells on the terminal, so what libvterm shows is what the
// program wrote into its console. Where Wine's console, and not the
// program, makes a difference, the test says so.

#include <gtest/gtest.h>

#include <string>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/wine_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;

const testing::WineSetup wine{LINKWEFT_WINDOWS_PROGRAM, LINKWEFT_WINE_PREFIX, LINKWEFT_WINE_RUN};

constexpr int light_green = 10;
constexpr int light_grey = 7;
constexpr int black = 0;

// `text` as VirtualTerminal::text gives a row: without its trailing blanks.
std::string trimmed(std::string_view text) { return std::string(text.substr(0, text.find_last_not_of(' ') + 1)); }

// Wine's console sends no background colour for black, which it takes the
// terminal's own background to be; libvterm then reports its default.
bool black_background(const VirtualTerminal& t, int row, int column) {
  const int background = t.background(row, column);
  return background == black || background == VirtualTerminal::default_colour;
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
      EXPECT_EQ(t.foreground(row, column), light_green) << row << "," << column;
      EXPECT_TRUE(black_background(t, row, column)) << row << "," << column;
      EXPECT_FALSE(t.blink(row, column));
    }
  }
}

}  // namespace
}  // namespace linkweft
