#pragma once
// The PC character set (code page 437) as Unicode, so a terminal can show
// every cell byte as the glyph a PC display would draw for it.

#include <cstdint>
#include <string>

namespace linkweft {

// The Unicode character the PC draws for `code`. Control bytes have glyphs
// too (1 is a smiling face, 8 an inverse bullet); 0 is a blank and 255 a
// no-break space. Every code gets its own character, none a control one.
char32_t cp437_glyph(std::uint8_t code);

// Appends the UTF-8 encoding of `character`, which lies below U+10000 as
// every glyph does, to `out`.
void append_utf8(std::string& out, char32_t character);

}  // namespace linkweft
