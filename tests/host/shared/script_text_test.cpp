/*
 * Feeds byte strings to ScriptText and compares the UTF-8 from decoded(), followed by what end()
 * still releases, with the expected text. Each case goes through expect_decoded, first whole and
 * then cut in two at each inner position, so a mark, a surrogate pair or a line may fall across
 * two feeds without changing the result. One test runs without a code page, the other with latin1,
 * which can refuse a line.
 */
#include "host/shared/script_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace linkweft {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A code page for the tests: Latin-1, with 81h as a byte it has no
// character for.
std::optional<std::string> latin1(std::string_view line) {
  std::string out;
  for (const char byte : line) {
    // Where char is signed, E9h would be negative and pass the test for ASCII below.
    const auto code = static_cast<unsigned char>(byte);
    if (code == 0x81) return std::nullopt;
    if (code < 0x80) {
      out += byte;
    } else {
      // Two bytes of UTF-8 hold the code: E9h gives C3h (C0h | 3) and A9h (80h | 29h).
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// All of `input` in one feed, and split at each place in two.
void expect_decoded(const ScriptText::CodePage& code_page, const std::string& input, const std::string& expected,
                    const char* what) {
  ScriptText whole(code_page);
  // Kept in a variable because the operands of + have no fixed order, and end() must come after
  // decoded().
  const std::string at_once = whole.decoded(bytes_of(input));
  EXPECT_EQ(at_once + whole.end(), expected) << what;
  for (std::size_t split = 1; split < input.size(); ++split) {
    ScriptText parts(code_page);
    std::string out = parts.decoded(bytes_of(std::string_view(input).substr(0, split)));
    out += parts.decoded(bytes_of(std::string_view(input).substr(split)));
    EXPECT_EQ(out + parts.end(), expected) << what << ", split after " << split;
  }
}

struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(ScriptText, EachEncodingAnEditorWritesBecomesUtf8) {
  // Inputs with zero bytes give their length, or the string would stop at the first one. A
  // surrogate without its partner, or an odd last byte, comes out as the single byte FFh.
  const Case cases[] = {
      {"plain utf-8", "out\ncaf\xc3\xa9\n", "out\ncaf\xc3\xa9\n"},
      {"utf-8 with its mark",
       "\xef\xbb\xbf"
       "out\n",
       "out\n"},
      {"a mark not at the start stays", "a\xef\xbb\xbf\n", "a\xef\xbb\xbf\n"},
      {"the start of a mark and no more", "\xef\xbb", "\xef\xbb"},
      {"the start of a mark, then text",
       "\xef"
       "a\n",
       "\xef"
       "a\n"},
      {"utf-16le",
       std::string("\xff\xfe"
                   "o\0u\0t\0\r\0\n\0\xe9\0",
                   14),
       "out\r\n\xc3\xa9"},
      {"utf-16be", std::string("\xfe\xff\0o\0\n\x4e\x2d", 8), "o\n\xe4\xb8\xad"},
      {"utf-16le beyond u+ffff", std::string("\xff\xfe\x3d\xd8\x00\xde", 6), "\xf0\x9f\x98\x80"},
      {"utf-16le a lone low surrogate", std::string("\xff\xfe\x00\xdcx\0", 6), "\xffx"},
      {"utf-16le a lone high surrogate", std::string("\xff\xfe\x3d\xd8x\0", 6), "\xffx"},
      {"utf-16le a high surrogate at the end", "\xff\xfe\x3d\xd8", "\xff"},
      {"utf-16le an odd last byte",
       std::string("\xff\xfe"
                   "a\0b",
                   5),
       "a\xff"},
      {"latin 1 without a code page stays as it is", "caf\xe9\n", "caf\xe9\n"},
  };
  for (const Case& c : cases) expect_decoded(nullptr, c.input, c.expected, c.what);
}

TEST(ScriptText, WithACodePageALineThatIsNoUtf8IsReadInIt) {
  // Once a line has failed as UTF-8, later lines go through the code page even when they are valid
  // UTF-8: C3h A9h then comes out as two characters, four bytes.
  const Case cases[] = {
      {"utf-8 stays utf-8", "out\ncaf\xc3\xa9\n", "out\ncaf\xc3\xa9\n"},
      {"latin 1", "out\ncaf\xe9\n", "out\ncaf\xc3\xa9\n"},
      {"from then on the code page", "caf\xe9\n\xc3\xa9\n", "caf\xc3\xa9\n\xc3\x83\xc2\xa9\n"},
      {"a last line without its end", "x\ncaf\xe9", "x\ncaf\xc3\xa9"},
      {"a byte it has no character for stays as it is", "a\x81\n", "a\x81\n"},
      {"a mark says utf-8 and the code page waits",
       "\xef\xbb\xbf"
       "caf\xe9\n",
       "caf\xc3\xa9\n"},
      {"utf-16 never reaches the code page", std::string("\xff\xfe\xe9\0", 4), "\xc3\xa9"},
  };
  for (const Case& c : cases) expect_decoded(latin1, c.input, c.expected, c.what);
}

}  // namespace
}  // namespace linkweft
