// What a cell shows in one column: every character the table lets through
// takes exactly one cell on a terminal (libvterm, which the terminal tests
// read the screen with), and the rest show the stand-in.

#include "host/shared/cell_glyph.h"

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "support/virtual_terminal.h"

namespace linkweft {
namespace {

using testing::VirtualTerminal;

TEST(CellGlyph, EveryCharacterLetThroughTakesOneCellOnATerminal) {
  VirtualTerminal terminal(2, 8);
  int let_through = 0;
  for (char32_t character = 0; character <= 0x10FFFF; ++character) {
    if (!takes_one_column(character)) continue;
    ++let_through;
    terminal.feed("\x1b[H" + testing::utf8(std::u32string(1, character)) + "|");
    ASSERT_EQ(terminal.glyph(1, 1), character) << std::hex << static_cast<unsigned>(character);
    ASSERT_EQ(terminal.glyph(1, 2), U'|') << std::hex << static_cast<unsigned>(character);
    ASSERT_EQ(terminal.cursor_column(), 3) << std::hex << static_cast<unsigned>(character);
  }
  // Some 11,700 in the Basic Multilingual Plane: a table cut short would
  // pass the loop above without a doubt.
  EXPECT_GT(let_through, 11'000);
}

TEST(CellGlyph, EveryPcGlyphShowsAsItself) {
  for (int code = 0; code <= 0xFF; ++code) {
    const char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(code));
    EXPECT_EQ(glyph_in_one_cell(glyph), glyph) << code;
  }
}

TEST(CellGlyph, WhatTakesNoneOrTwoColumnsShowsTheStandIn) {
  struct Case {
    const char* what;
    char32_t character;
    char32_t shown;
  };
  const Case cases[] = {
      {"latin letter", U'a', U'a'},
      {"euro sign", U'\u20AC', U'\u20AC'},
      {"greek", U'\u03AC', U'\u03AC'},
      {"cyrillic", U'\u0416', U'\u0416'},
      {"hebrew", U'\u05E9', U'\u05E9'},
      {"arabic", U'\u0627', U'\u0627'},
      {"combining acute", U'\u0301', stand_in_glyph},
      {"hebrew point", U'\u05B8', stand_in_glyph},
      {"devanagari vowel sign", U'\u093E', stand_in_glyph},
      {"han", U'\u65E5', stand_in_glyph},
      {"hiragana", U'\u3042', stand_in_glyph},
      {"hangul syllable", U'\uAC00', stand_in_glyph},
      {"hangul vowel that joins", U'\u1161', stand_in_glyph},
      {"fullwidth letter", U'\uFF21', stand_in_glyph},
      {"zero width space", U'\u200B', stand_in_glyph},
      {"right-to-left override", U'\u202E', stand_in_glyph},
      {"unassigned", U'\u0378', stand_in_glyph},
      {"private use", U'\uE000', stand_in_glyph},
      {"control", U'\u0007', stand_in_glyph},
      {"c1 control", U'\u0085', stand_in_glyph},
      {"emoji", U'\U0001F600', stand_in_glyph},
      {"mathematical letter beyond U+FFFF", U'\U0001D400', stand_in_glyph},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_in_one_cell(c.character), c.shown) << c.what;
}

}  // namespace
}  // namespace linkweft
