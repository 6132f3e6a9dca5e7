#include "host/shared/cell_glyph.h"

#include <algorithm>
#include <iterator>

namespace linkweft {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// In order, apart and not touching.
constexpr Range one_column_ranges[] = {
#include "host/shared/one_cell_characters.inc"
};

}  // namespace

bool takes_one_column(char32_t character) {
  const auto* const after = std::upper_bound(std::begin(one_column_ranges), std::end(one_column_ranges), character,
                                             [](char32_t c, const Range& range) { return c < range.first; });
  // Only the range before `after` can hold the character, since later ones start beyond it. Below
  // the first range there is none before, and std::prev must not run.
  return after != std::begin(one_column_ranges) && character <= std::prev(after)->last;
}

char32_t glyph_in_one_cell(char32_t character) { return takes_one_column(character) ? character : stand_in_glyph; }

}  // namespace linkweft
