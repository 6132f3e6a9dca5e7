// What a checksum file beside the parts says of the whole file, as tables
// of the forms the usual tools write.

#include "files/companions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace linkweft {
namespace {

const std::string sha256_hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string md5_hex = "900150983cd24fb0d6963f7d28e17f72";

TEST(CompanionNames, AreTheFilesNameAndEachEndingInTheOrderLookedFor) {
  std::vector<std::string> names;
  for (const CompanionName& name : companion_names("film.mkv")) names.push_back(name.name);
  EXPECT_EQ(names, (std::vector<std::string>{"film.mkv.sha256", "film.mkv.sha512", "film.mkv.sha1", "film.mkv.md5",
                                             "film.mkv.sfv", "film.mkv.crc"}));
}

TEST(ExpectedOf, ReadsTheLineThatNamesTheFileOrADigestAlone) {
  struct Case {
    const char* label;
    CompanionKind kind;
    std::string text;
    std::optional<std::string> digest;
    std::optional<std::uint64_t> size;
  };
  const std::string upper_hex = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  const Case cases[] = {
      {"sha256sum's text", CompanionKind::sha256, sha256_hex + "  film.mkv\n", sha256_hex, std::nullopt},
      {"binary mode, CR LF", CompanionKind::sha256, sha256_hex + " *film.mkv\r\n", sha256_hex, std::nullopt},
      {"capitals", CompanionKind::sha256, upper_hex + "  film.mkv\n", sha256_hex, std::nullopt},
      {"a byte order mark", CompanionKind::sha256, "\xEF\xBB\xBF" + sha256_hex + "  film.mkv\n", sha256_hex,
       std::nullopt},
      {"the line of several", CompanionKind::sha256,
       std::string(64, '0') + "  film.mkv.001\n" + sha256_hex + "  film.mkv\n" + std::string(64, '1') + "  other\n",
       sha256_hex, std::nullopt},
      {"its own directory before the name", CompanionKind::sha256, sha256_hex + "  ./film.mkv\n", sha256_hex,
       std::nullopt},
      {"the name in another case, the only line", CompanionKind::sha256, sha256_hex + "  FILM.MKV\n", sha256_hex,
       std::nullopt},
      {"as spelt before another case", CompanionKind::sha256,
       std::string(64, '0') + "  FILM.MKV\n" + sha256_hex + "  film.mkv\n", sha256_hex, std::nullopt},
      {"another directory", CompanionKind::sha256, sha256_hex + "  ./films/film.mkv\n", std::nullopt, std::nullopt},
      {"the directory above", CompanionKind::sha256, sha256_hex + "  ../film.mkv\n", std::nullopt, std::nullopt},
      {"an absolute name", CompanionKind::sha256, sha256_hex + "  /x/film.mkv\n", std::nullopt, std::nullopt},
      {"a line for a part, the only one", CompanionKind::md5, md5_hex + "  film.mkv.001\n", std::nullopt, std::nullopt},
      {"an SFV line for another file, the only one", CompanionKind::sfv, "film.mkv.001 CBF43926\n", std::nullopt,
       std::nullopt},
      {"the digest alone", CompanionKind::sha256, sha256_hex + "\n", sha256_hex, std::nullopt},
      {"as the BSD tools write", CompanionKind::md5, "MD5 (film.mkv) = " + md5_hex + "\n", md5_hex, std::nullopt},
      {"md5sum's text", CompanionKind::md5, md5_hex + "  film.mkv\n", md5_hex, std::nullopt},
      {"an SFV file", CompanionKind::sfv, "; made by a splitter\r\nfilm.mkv CBF43926\r\n", "cbf43926", std::nullopt},
      {"an SFV name with blanks is that name", CompanionKind::sfv, "my film.mkv  00000000\nfilm.mkv\tcbf43926\n",
       "cbf43926", std::nullopt},
      {"a CRC file", CompanionKind::crc, "filename=film.mkv\r\nsize=9\r\ncrc32=CBF43926\r\n", "cbf43926", 9},
      {"a digest too short", CompanionKind::sha256, md5_hex + "  film.mkv\n", std::nullopt, std::nullopt},
      {"lines for other files only", CompanionKind::sha256, sha256_hex + "  a\n" + sha256_hex + "  b\n", std::nullopt,
       std::nullopt},
      {"no text", CompanionKind::sha1, "", std::nullopt, std::nullopt},
      {"a CRC file without its CRC", CompanionKind::crc, "filename=film.mkv\nsize=9\n", std::nullopt, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    const std::optional<Expected> expected = expected_of(row.kind, row.text, "film.mkv");
    ASSERT_EQ(expected.has_value(), row.digest.has_value());
    if (!expected) continue;
    EXPECT_EQ(expected->digest, *row.digest);
    EXPECT_EQ(expected->size, row.size);
  }
}

TEST(ExpectedOf, NamesTheDigestOfEachKind) {
  EXPECT_EQ(expected_of(CompanionKind::sfv, "f 00000000", "f")->kind, DigestKind::crc32);
  EXPECT_EQ(expected_of(CompanionKind::crc, "crc32=00000000", "f")->kind, DigestKind::crc32);
  EXPECT_EQ(expected_of(CompanionKind::sha1, std::string(40, 'a'), "f")->kind, DigestKind::sha1);
  EXPECT_EQ(expected_of(CompanionKind::sha512, std::string(128, 'a'), "f")->kind, DigestKind::sha512);
}

}  // namespace
}  // namespace linkweft
