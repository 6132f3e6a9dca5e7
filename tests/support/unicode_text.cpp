/*
 * Converts in both directions by hand, choosing the sequence length from the character's value or
 * from the lead byte.
 */
#include "support/unicode_text.h"

namespace linkweft::testing {

std::string utf8(std::u32string_view text) {
  std::string out;
  const auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  for (const char32_t character : text) {
    if (character < 0x80) {
      byte(character);
    } else if (character < 0x800) {
      // The lead byte takes the high bits and the next byte the low six: U+00E9 becomes 0xC3 0xA9.
      byte(0xC0 | (character >> 6));
      byte(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
      byte(0xE0 | (character >> 12));
      byte(0x80 | ((character >> 6) & 0x3F));
      byte(0x80 | (character & 0x3F));
    } else {
      byte(0xF0 | (character >> 18));
      byte(0x80 | ((character >> 12) & 0x3F));
      byte(0x80 | ((character >> 6) & 0x3F));
      byte(0x80 | (character & 0x3F));
    }
  }
  return out;
}

std::u32string characters_of(std::string_view text) {
  std::u32string characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves the lead byte's payload bits: length 3 gives the mask 0x0F, so 0xE2 yields
    // 2.
    char32_t character = length == 1 ? lead : lead & (0x7F >> length);
    // The bound on size() keeps a sequence cut off at the end from reading past the text.
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
      character = (character << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    characters.push_back(character);
    i += static_cast<std::size_t>(length);
  }
  return characters;
}

}  // namespace linkweft::testing
