#pragma once
// How many cells a character takes on the screen, as terminals draw it
// (character_widths.py makes the table from the Unicode data).

#include <cstddef>
#include <string_view>

namespace linkweft {

enum class CharacterWidth {
  undrawn,  // no terminal draws it alike: shown as stand_in_glyph, one cell
  joins,    // a combining mark or format character: it joins the cell of
            // the character before it
  one,
  two,  // Chinese, Japanese, Korean, emoji: a cell and its continuation
};

CharacterWidth width_of(char32_t character);

inline bool is_wide(char32_t character) { return width_of(character) == CharacterWidth::two; }

// Drawn, in one cell, for a character no terminal draws alike: the PC's
// black square (FEh), one column wide in every font that has the PC set.
inline constexpr char32_t stand_in_glyph = U'\u25A0';

// What a display draws for a cell's character: the character itself, or
// stand_in_glyph for one no terminal draws alike and for a mark that has no
// character before it to join.
inline char32_t drawn_glyph(char32_t character) {
  const CharacterWidth width = width_of(character);
  return width == CharacterWidth::undrawn || width == CharacterWidth::joins ? stand_in_glyph : character;
}

// The columns `text` takes on a terminal: two for a wide character, none for
// a joining one, one for any other.
std::size_t columns_of(std::u32string_view text);

}  // namespace linkweft
