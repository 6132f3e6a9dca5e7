#pragma once
// The PC character set (code page 437) as Unicode: the character a PC
// display draws for each byte the screen writer stores.

#include <cstdint>

namespace linkweft {

// The Unicode character the PC draws for `code`. Control bytes have glyphs
// too (1 is a smiling face, 8 an inverse bullet); 0 is a blank and 255 a
// no-break space. Every code gets its own character, none a control one.
char32_t cp437_glyph(std::uint8_t code);

}  // namespace linkweft
