#pragma once
// Text as the program holds it: replies, names and report lines in UTF-8,
// whatever character set a screen draws them in.

#include <cstddef>
#include <string>
#include <string_view>

#include "frame/failure_reasons.h"

namespace linkweft {

// Appends the UTF-8 form of `character`, a Unicode scalar value (not a
// surrogate, at most U+10FFFF), to `out`.
void append_utf8(std::string& out, char32_t character);

// `characters` in UTF-8.
std::string utf8_of(std::u32string_view characters);

// The first `count` characters of the UTF-8 text `text`, never a part of
// one: continuation bytes go with the byte before them.
std::string_view first_characters(std::string_view text, std::size_t count);

// How many bytes of `text` (not empty) its first well-formed UTF-8
// character takes; 1 for a byte that begins none.
std::size_t first_character_size(std::string_view text);

// The characters of `text`, each byte that is no part of a well-formed
// UTF-8 character (a stray or malformed byte, an overlong form, a
// surrogate, beyond U+10FFFF) given as `stand_in`.
std::u32string decoded_utf8(std::string_view text, char32_t stand_in = U'\uFFFD');

// Whether `text` is well-formed UTF-8 throughout.
bool is_utf8(std::string_view text);

// Whether `c` is a C0 or C1 control or DEL, which no reply can hold.
constexpr bool is_control_character(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// What keeps a reply from holding `text`: bytes that are not UTF-8
// (Reason::not_text) or a control (Reason::control_character); none when
// one could.
Reason text_fault(std::string_view text);

}  // namespace linkweft
