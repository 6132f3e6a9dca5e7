#include "console/character_width.h"

#include <algorithm>
#include <iterator>

namespace linkweft {

namespace {

struct Range {
  char32_t first;
  char32_t last;
  CharacterWidth width;
};

// In order and apart; a code point in none of them is undrawn.
constexpr Range width_ranges[] = {
#include "console/character_widths.inc"
};

}  // namespace

CharacterWidth width_of(char32_t character) {
  const auto* const after = std::upper_bound(std::begin(width_ranges), std::end(width_ranges), character,
                                             [](char32_t c, const Range& range) { return c < range.first; });
  if (after == std::begin(width_ranges) || character > std::prev(after)->last) return CharacterWidth::undrawn;
  return std::prev(after)->width;
}

std::size_t columns_of(std::u32string_view text) {
  std::size_t columns = 0;
  for (const char32_t character : text) {
    const CharacterWidth width = width_of(character);
    columns += width == CharacterWidth::two ? 2 : width == CharacterWidth::joins ? 0 : 1;
  }
  return columns;
}

}  // namespace linkweft
