#pragma once
// What a display that gives each character one column draws for a cell, so
// that the grid stays exact (one character, one cell) whatever was typed.

namespace linkweft {

// Drawn for a character that does not take exactly one column: the PC's
// black square (FEh), which every font that draws the PC character set has
// and which is one column wide everywhere.
inline constexpr char32_t stand_in_glyph = U'\u25A0';

// Whether terminals draw `character` in exactly one column: an assigned,
// spacing character of the Basic Multilingual Plane that is not East Asian
// wide (see one_cell_characters.py). Marks and other combining characters,
// wide ones, controls, format characters, unassigned ones and everything
// beyond U+FFFF do not.
bool takes_one_column(char32_t character);

// `character` when it takes one column, else stand_in_glyph.
char32_t glyph_in_one_cell(char32_t character);

}  // namespace linkweft
