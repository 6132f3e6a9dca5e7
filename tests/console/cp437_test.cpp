#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <set>

namespace linkweft {
namespace {

TEST(Cp437Glyphs, PrintableAsciiIsItself) {
  for (int code = 0x20; code <= 0x7E; ++code) {
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code)) << code;
  }
}

// The C library's own code page 437 converter knows the upper half.
TEST(Cp437Glyphs, UpperHalfAgreesWithTheSystemConverter) {
  iconv_t converter = iconv_open("UTF-32LE", "IBM437");
  // A static binary's C library has none but its built-in converters.
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter here";
  for (int code = 0x80; code <= 0xFF; ++code) {
    char in = static_cast<char>(code);
    unsigned char out[4] = {};
    char* in_at = &in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1)) << code;
    const char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(code)), expected) << code;
  }
  iconv_close(converter);
}

struct GlyphCase {
  std::uint8_t code;
  char32_t glyph;
};

// The pictures the display draws for control bytes.
// clang-format off
constexpr GlyphCase control_pictures[] = {
    {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x04, U'\u2666'},
    {0x05, U'\u2663'}, {0x06, U'\u2660'}, {0x07, U'\u2022'}, {0x08, U'\u25D8'}, {0x09, U'\u25CB'},
    {0x0A, U'\u25D9'}, {0x0B, U'\u2642'}, {0x0C, U'\u2640'}, {0x0D, U'\u266A'}, {0x0E, U'\u266B'},
    {0x0F, U'\u263C'}, {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x12, U'\u2195'}, {0x13, U'\u203C'},
    {0x14, U'\u00B6'}, {0x15, U'\u00A7'}, {0x16, U'\u25AC'}, {0x17, U'\u21A8'}, {0x18, U'\u2191'},
    {0x19, U'\u2193'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1C, U'\u221F'}, {0x1D, U'\u2194'},
    {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
};
// clang-format on

TEST(Cp437Glyphs, ControlBytesArePictures) {
  for (const GlyphCase& row : control_pictures) EXPECT_EQ(cp437_glyph(row.code), row.glyph) << int{row.code};
}

TEST(Cp437Glyphs, EveryCodeButZeroHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int code = 1; code <= 0xFF; ++code) {
    const char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << code << " repeats a glyph";
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << code << " maps to a control character";
  }
}

}  // namespace
}  // namespace linkweft
