// The last line the program wrote, from the writer's strokes: its output
// with the cursor hidden, a reply typed after it with the cursor shown.

#include "host/posix/written_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/screen_writer.h"

namespace linkweft {
namespace {

// Passes the writer's strokes on to the line being followed.
class FollowingDisplay : public Display {
 public:
  int columns() const override { return 40; }
  void present(const Grid&, const CursorState&) override {}
  void ring_bell() override {}
  void follow(Stroke stroke, char32_t, const Grid&, const CursorState& cursor) override { line.follow(stroke, cursor); }
  WrittenLine line;
};

class WrittenLineTest : public ::testing::Test {
 protected:
  void output(std::string_view text) { screen.write_text(text); }
  void typed(std::u32string_view text) {
    const std::uint16_t shape = screen.show_cursor();
    for (const char32_t character : text) screen.write_character(character);
    screen.restore_cursor(shape);
  }

  FollowingDisplay display;
  ScreenWriter screen{display};
};

TEST_F(WrittenLineTest, APromptOverTwoRowsAndTheReplyOnTheNext) {
  screen.new_line();
  output(std::string(160, 'p'));  // two whole rows of the 80-column grid
  typed(U"half");
  EXPECT_EQ(display.line.last_line(), (RowSpan{2, 4}));
}

TEST_F(WrittenLineTest, AReplyOnALineOfItsOwnIsNoPartOfIt) {
  output("DONE!");
  screen.new_line();
  typed(U"12");
  screen.new_line();
  EXPECT_EQ(display.line.last_line(), (RowSpan{1, 1}));
}

TEST_F(WrittenLineTest, FollowsItsRowsAsTheWindowScrolls) {
  for (int row = 1; row < 24; ++row) screen.new_line();
  output("Error 61");
  screen.new_line();
  screen.new_line();
  EXPECT_EQ(display.line.last_line(), (RowSpan{22, 22}));
}

TEST_F(WrittenLineTest, NothingBeforeTheFirstOutput) {
  typed(U"x");
  EXPECT_EQ(display.line.last_line(), std::nullopt);
}

}  // namespace
}  // namespace linkweft
