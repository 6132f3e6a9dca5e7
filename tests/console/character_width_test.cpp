// How many cells each character takes: what the table says is what a
// terminal does (libvterm, which the terminal tests read the screen with).
// libvterm 0.1.4 carries older Unicode data: a character it does not know
// the width of takes one column there, and a few it knows otherwise than
// today's data.

#include "console/character_width.h"

#include <gtest/gtest.h>

#include <map>

#include "console/cp437.h"
#include "support/virtual_terminal.h"

namespace linkweft {
namespace {

using testing::VirtualTerminal;

// Where the cursor stands after `a`, the character and `|` from column 1:
// 3 when it joined the a, 4 when it took a cell, 5 when it took two.
int column_after(VirtualTerminal& terminal, char32_t character) {
  terminal.feed("\x1b[H\x1b[2K" + testing::utf8(std::u32string{U'a', character, U'|'}));
  return terminal.cursor_column();
}

// Where libvterm's older tables differ from today's: kana voiced marks and
// ideographic tone marks inside its wide range, a vowel sign that has since
// become spacing, two symbols in its emoji range that are not emoji.
bool known_otherwise_by_libvterm(char32_t c) {
  return c == 0x1734 || (c >= 0x302A && c <= 0x302D) || c == 0x3099 || c == 0x309A || c == 0x1F93B || c == 0x1F946;
}

int expected_column(CharacterWidth width) {
  switch (width) {
    case CharacterWidth::joins: return 3;
    case CharacterWidth::two: return 5;
    default: return 4;
  }
}

TEST(CharacterWidth, EveryCharacterTakesOnATerminalTheCellsTheTableGives) {
  VirtualTerminal terminal(2, 10);
  std::map<CharacterWidth, int> checked;
  for (char32_t character = 0; character <= 0x10FFFF; ++character) {
    const CharacterWidth width = width_of(character);
    if (width == CharacterWidth::undrawn) continue;
    const int column = column_after(terminal, character);
    if (column == expected_column(width)) {
      ++checked[width];
      continue;
    }
    const bool unknown_to_libvterm = column == expected_column(CharacterWidth::one);
    ASSERT_TRUE(unknown_to_libvterm || known_otherwise_by_libvterm(character))
        << std::hex << static_cast<unsigned>(character) << " ends at column " << column;
  }
  // Those seen to agree: a table cut short would pass the loop above
  // without a doubt.
  EXPECT_GT(checked[CharacterWidth::one], 20'000);
  EXPECT_GT(checked[CharacterWidth::two], 90'000);
  EXPECT_GT(checked[CharacterWidth::joins], 500);
}

}  // namespace
}  // namespace linkweft
