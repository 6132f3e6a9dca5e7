// Text between UTF-16 and UTF-8: a name with an unpaired surrogate, which a
// Windows name may hold, stays a name that no UTF-8 reader takes, where the
// usual conversion would make it another name with U+FFFD in it.

#include "host/windows/wide_text.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/utf8.h"

namespace linkweft {
namespace {

TEST(WideText, UnpairedSurrogatesAreKeptAsBytesNoReaderTakes) {
  struct Case {
    const char* label;
    std::wstring wide;
    std::string utf8;
    bool valid;
  };
  const Case cases[] = {
      {"ASCII", L"film.mkv.001", "film.mkv.001", true},
      {"Greek", L"\x03b1\x03c1\x03c7\x03b5\x03af\x03bf", "\xce\xb1\xcf\x81\xcf\x87\xce\xb5\xce\xaf\xce\xbf", true},
      {"a pair beyond U+FFFF", L"\xd83d\xde00", "\xf0\x9f\x98\x80", true},
      {"a high surrogate alone", L"a\xd83d.b", "a\xed\xa0\xbd.b", false},
      {"a low surrogate alone", L"\xde00", "\xed\xb8\x80", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    const std::string utf8 = utf8_keeping_unpaired_surrogates(row.wide);
    EXPECT_EQ(utf8, row.utf8);
    EXPECT_EQ(is_utf8(utf8), row.valid);
    if (row.valid) {
      EXPECT_EQ(utf8, utf8_from_utf16(row.wide));
    }
  }
}

}  // namespace
}  // namespace linkweft
