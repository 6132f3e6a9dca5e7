#pragma once
// The PC character set (code page 437) as Unicode, so a terminal can show
// every cell byte as the glyph a PC display would draw for it, typed
// characters can become PC characters, and names in PC characters can reach
// a file system (or a file) in UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linkweft {

// The Unicode character the PC draws for `code`. Control bytes have glyphs
// too (1 is a smiling face, 8 an inverse bullet); 0 is a blank and 255 a
// no-break space. Every code gets its own character, none a control one.
char32_t cp437_glyph(std::uint8_t code);

// Appends the UTF-8 encoding of `character`, which lies below U+10000 as
// every glyph does, to `out`.
void append_utf8(std::string& out, char32_t character);

// The PC character from 80h to FFh that is drawn as `character`; nothing
// when none of them is (ASCII, the control pictures and every character the
// set lacks).
std::optional<std::uint8_t> pc_character_for(char32_t character);

// `text` in UTF-8: ASCII bytes as they are, each byte from 80h to FFh as the
// character the PC draws for it. Meant for typed text, which holds no
// control bytes.
std::string utf8_from_pc_text(std::string_view text);

}  // namespace linkweft
