#include "files/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linkweft {
namespace {

TEST(PcCharacterFor, EveryUpperHalfCodeComesBackFromItsGlyph) {
  for (int code = 0x80; code <= 0xFF; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(pc_character_for(cp437_glyph(byte)), byte) << code;
  }
}

TEST(PcCharacterFor, CharactersOfNoUpperHalfCodeGiveNone) {
  struct Case {
    const char* what;
    char32_t character;
  };
  const Case cases[] = {
      {"nul", U'\0'},
      {"ascii letter", U'A'},
      {"ascii tilde", U'~'},
      {"a c1 control", U'\u0085'},
      {"capital i diaeresis, missing from the set", U'\u00CF'},
      {"greek small lambda", U'\u03BB'},
      {"greek small mu, beside the micro sign the set has", U'\u03BC'},
      {"euro sign", U'\u20AC'},
      {"smiling face, the picture of 01h", U'\u263A'},
      {"house, the picture of 7Fh", U'\u2302'},
      {"an emoji", U'\U0001F600'},
  };
  for (const Case& c : cases) EXPECT_EQ(pc_character_for(c.character), std::nullopt) << c.what;
}

TEST(Utf8FromPcText, AsciiStaysAndTheUpperHalfBecomesItsCharacters) {
  struct Case {
    std::string pc;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"report.txt", "report.txt"},
      {" ~!\"", " ~!\""},
      {"caf\x82.txt", "caf\xc3\xa9.txt"},
      {"\x8E"
       "RGER",
       "\xc3\x84RGER"},
      {"\xE0\xE1\xE6", "\xce\xb1\xc3\x9f\xc2\xb5"},
      {"\xC9\xCD\xBB", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
      {"\x80\xFF", "\xc3\x87\xc2\xa0"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_from_pc_text(c.pc), c.utf8) << ::testing::PrintToString(c.pc);
}

}  // namespace
}  // namespace linkweft
