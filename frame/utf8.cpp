#include "frame/utf8.h"

#include <algorithm>
#include <utility>

namespace linkweft {

namespace {

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// No code point: what decoding gives a byte that is no character.
constexpr char32_t no_character = 0xFFFFFFFF;

// The character that begins `text` and how many bytes it takes; a byte that
// begins none is one byte of no_character. The range of the first
// continuation byte keeps out overlong forms, surrogates and characters
// beyond U+10FFFF.
std::pair<char32_t, std::size_t> first_character(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t bits = 0;
  unsigned char lowest = 0x80;
  unsigned char highest = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    bits = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    bits = lead & 0x0Fu;
    if (lead == 0xE0) lowest = 0xA0;
    if (lead == 0xED) highest = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    bits = lead & 0x07u;
    if (lead == 0xF0) lowest = 0x90;
    if (lead == 0xF4) highest = 0x8F;
  } else {
    return {no_character, 1};
  }
  if (text.size() < length) return {no_character, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < lowest || byte > highest) return {no_character, 1};
    bits = (bits << 6) | (byte & 0x3Fu);
    lowest = 0x80;
    highest = 0xBF;
  }
  return {bits, length};
}

}  // namespace

void append_utf8(std::string& out, char32_t character) {
  const auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (character < 0x80) {
    byte(character);
  } else if (character < 0x800) {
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

std::string utf8_of(std::u32string_view characters) {
  std::string out;
  out.reserve(characters.size());
  for (const char32_t character : characters) append_utf8(out, character);
  return out;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
    ++end;
    while (end < text.size() && continues_a_character(text[end])) ++end;
  }
  return text.substr(0, end);
}

std::size_t first_character_size(std::string_view text) { return first_character(text).second; }

std::u32string decoded_utf8(std::string_view text, char32_t stand_in) {
  std::u32string characters;
  characters.reserve(text.size());
  while (!text.empty()) {
    const auto [character, length] = first_character(text);
    characters.push_back(character == no_character ? stand_in : character);
    text.remove_prefix(length);
  }
  return characters;
}

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto [character, length] = first_character(text);
    if (character == no_character) return false;
    text.remove_prefix(length);
  }
  return true;
}

Reason text_fault(std::string_view text) {
  if (!is_utf8(text)) return Reason::not_text;
  const std::u32string characters = decoded_utf8(text);
  const bool control = std::any_of(characters.begin(), characters.end(), is_control_character);
  return control ? Reason::control_character : Reason::none;
}

}  // namespace linkweft
