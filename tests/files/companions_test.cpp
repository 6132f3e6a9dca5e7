// The checksum files that come with a split file, as tables: the names
// looked for and the lists over a directory, each form their lines take as
// the usual tools write them, read whole or a byte at a time, and which line
// speaks of which file.

#include "files/companions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace linkweft {
namespace {

const std::string sha256_hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string md5_hex = "900150983cd24fb0d6963f7d28e17f72";
const std::string sha512_hex =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a"
    "9ac94fa54ca49f";

TEST(CompanionNames, AreEachKindsEndingsThenTheSfvTheCrcAndThePar2) {
  std::vector<std::string> names;
  for (const CompanionName& name : companion_names("film.mkv")) names.push_back(name.name);
  ASSERT_GE(names.size(), 8u);
  EXPECT_EQ(
      std::vector<std::string>(names.begin(), names.begin() + 4),
      (std::vector<std::string>{"film.mkv.sha256", "film.mkv.sha256sum", "film.mkv.sha256.txt", "film.mkv.sha512"}));
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"film.mkv.sfv", "film.mkv.crc", "film.mkv.par2"}));
  for (const char* expected :
       {"film.mkv.md5sum", "film.mkv.b2", "film.mkv.b3", "film.mkv.xxh128", "film.mkv.sha3-256"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
}

TEST(DirectoryList, IsKnownByItsNameAndSaysItsKindWhereTheNameDoes) {
  struct Case {
    const char* entry;
    bool list;
    std::optional<DigestKind> kind;
  };
  const Case cases[] = {
      {"SHA256SUMS", true, DigestKind::sha256},
      {"sha512sums", true, DigestKind::sha512},
      {"MD5SUMS", true, DigestKind::md5},
      {"B2SUMS", true, DigestKind::blake2b_512},
      {"SHASUMS256.txt", true, DigestKind::sha256},
      {"checksums.txt", true, std::nullopt},
      {"release_checksums.txt", true, std::nullopt},
      {"Fedora-Workstation-39-x86_64-CHECKSUM", true, std::nullopt},
      {"film.mkv.sha256", false, std::nullopt},
      {"notes.txt", false, std::nullopt},
      {"_checksums.txt", false, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.entry);
    const std::optional<CompanionName> list = directory_list(row.entry);
    ASSERT_EQ(list.has_value(), row.list);
    if (list) {
      EXPECT_EQ(list->kind, row.kind);
    }
  }
}

struct Read {
  std::vector<ChecksumLine> lines;
  bool readable;
};

// What a reader makes of `text`, given in one piece or a byte at a time.
Read read(ChecksumForm form, std::optional<DigestKind> kind, const std::string& text, bool byte_by_byte = false) {
  ChecksumReader reader(form, kind, [](std::string_view name) { return name != "unwanted"; });
  if (byte_by_byte) {
    for (const char c : text) reader.add(std::string_view(&c, 1));
  } else {
    reader.add(text);
  }
  ChecksumReader::Result result = reader.finish();
  return Read{std::move(result.lines), result.readable};
}

struct LineCase {
  const char* label;
  ChecksumForm form;
  std::optional<DigestKind> kind;  // as the file's name says
  std::string text;
  // name, kind and digest of each line kept
  std::vector<std::tuple<std::string, DigestKind, std::string>> lines;
  bool readable = true;
};

TEST(ChecksumReader, ReadsEachFormTheUsualToolsWrite) {
  using K = DigestKind;
  const std::string gpg_sha512 =
      "film.mkv: DDAF35A1 93617ABA CC417349 AE204131 12E6FA4E 89A97EA2 0A9EEEE6\n"
      "          4B55D39A 2192992A 274FC1A8 36BA3C23 A3FEEBBD 454D4423 643CE80E\n"
      "          2A9AC94F A54CA49F\n";
  const LineCase cases[] = {
      {"sha256sum's text",
       ChecksumForm::sums,
       K::sha256,
       sha256_hex + "  film.mkv\n",
       {{"film.mkv", K::sha256, sha256_hex}}},
      {"binary mode, CR LF",
       ChecksumForm::sums,
       K::sha256,
       sha256_hex + " *film.mkv\r\n",
       {{"film.mkv", K::sha256, sha256_hex}}},
      {"a byte order mark",
       ChecksumForm::sums,
       K::sha256,
       "\xEF\xBB\xBF" + sha256_hex + "  film.mkv\n",
       {{"film.mkv", K::sha256, sha256_hex}}},
      {"an escaped name",
       ChecksumForm::sums,
       K::md5,
       "\\" + md5_hex + "  we\\\\ird\\nname\n",
       {{"we\\ird\nname", K::md5, md5_hex}}},
      {"a list of parts",
       ChecksumForm::sums,
       K::md5,
       md5_hex + "  f.001\n" + md5_hex + "  f.002\n",
       {{"f.001", K::md5, md5_hex}, {"f.002", K::md5, md5_hex}}},
      {"BSD tags",
       ChecksumForm::sums,
       std::nullopt,
       "SHA256 (film.mkv) = " + sha256_hex + "\nMD5 (a (b)) = " + md5_hex + "\n",
       {{"film.mkv", K::sha256, sha256_hex}, {"a (b)", K::md5, md5_hex}}},
      {"openssl's tags",
       ChecksumForm::sums,
       std::nullopt,
       "SHA3-256(film.mkv)= " + sha256_hex + "\n",
       {{"film.mkv", K::sha3_256, sha256_hex}}},
      {"b2sum --tag",
       ChecksumForm::sums,
       std::nullopt,
       "BLAKE2b (film.mkv) = " + sha512_hex + "\n",
       {{"film.mkv", K::blake2b_512, sha512_hex}}},
      {"a list's kind by the length of its digests",
       ChecksumForm::sums,
       std::nullopt,
       md5_hex + "  a\n" + sha256_hex + "  b\n" + sha512_hex + "  c\n",
       {{"a", K::md5, md5_hex}, {"b", K::sha256, sha256_hex}, {"c", K::sha512, sha512_hex}}},
      {"b2sum's text, by the file's name",
       ChecksumForm::sums,
       K::blake2b_512,
       sha512_hex + "  film.mkv\n",
       {{"film.mkv", K::blake2b_512, sha512_hex}}},
      {"a digest of another length is no line", ChecksumForm::sums, K::sha256, md5_hex + "  film.mkv\n", {}, false},
      {"gpg's grouped digest over lines",
       ChecksumForm::sums,
       K::sha512,
       gpg_sha512,
       {{"film.mkv", K::sha512,
         "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A"
         "3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"}}},
      {"gpg's MD5 in pairs",
       ChecksumForm::sums,
       std::nullopt,
       "film.mkv: 90 01 50 98 3C D2 4F B0  D6 96 3F 7D 28 E1 7F 72\n",
       {{"film.mkv", K::md5, "900150983CD24FB0D6963F7D28E17F72"}}},
      {"a digest alone", ChecksumForm::sums, K::sha256, sha256_hex + "\n", {{"", K::sha256, sha256_hex}}},
      {"signed text",
       ChecksumForm::sums,
       std::nullopt,
       "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" + sha256_hex + "  film.mkv\n- " + md5_hex +
           "  dashed\n-----BEGIN PGP SIGNATURE-----\n\niQEz\n" + md5_hex + "  forged\n-----END PGP SIGNATURE-----\n",
       {{"film.mkv", K::sha256, sha256_hex}, {"dashed", K::md5, md5_hex}}},
      {"unwanted lines are passed over",
       ChecksumForm::sums,
       K::md5,
       md5_hex + "  unwanted\n" + md5_hex + "  ./f\n",
       {{"./f", K::md5, md5_hex}}},
      {"an SFV file",
       ChecksumForm::sfv,
       K::crc32,
       "; made by a splitter\r\nfilm.mkv.001 7926A41A\r\nmy part  3d5d523f\n",
       {{"film.mkv.001", K::crc32, "7926A41A"}, {"my part", K::crc32, "3d5d523f"}}},
      {"a CRC file",
       ChecksumForm::crc,
       K::crc32,
       "filename=film.mkv\r\nsize=9\r\ncrc32=CBF43926\r\n",
       {{"film.mkv", K::crc32, "CBF43926"}}},
      {"a CRC file whose size is no number",
       ChecksumForm::crc,
       K::crc32,
       "filename=film.mkv\nsize=nine\ncrc32=CBF43926\n",
       {},
       false},
      {"a CRC file without its CRC", ChecksumForm::crc, K::crc32, "filename=film.mkv\nsize=9\n", {}, false},
      {"no text", ChecksumForm::sums, K::sha1, "", {}, false},
      {"prose", ChecksumForm::sums, std::nullopt, "This is no checksum file.\nSee: the notes\n", {}, false},
  };
  for (const LineCase& row : cases) {
    for (const bool byte_by_byte : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (byte_by_byte ? ", a byte at a time" : ""));
      const Read got = read(row.form, row.kind, row.text, byte_by_byte);
      EXPECT_EQ(got.readable, row.readable);
      std::vector<std::tuple<std::string, DigestKind, std::string>> lines;
      for (const ChecksumLine& line : got.lines) lines.emplace_back(line.name, line.kind, line.digest);
      EXPECT_EQ(lines, row.lines);
    }
  }
  EXPECT_EQ(read(ChecksumForm::crc, DigestKind::crc32, "filename=f\nsize=9\ncrc32=CBF43926\n").lines.front().size, 9u);
}

TEST(LineFor, IsTheLineThatNamesTheFileInItsOwnDirectory) {
  struct Case {
    const char* label;
    std::vector<std::string> names;  // of the lines, in order
    bool alone_is_its_own;
    std::optional<std::size_t> line;  // the one taken for "film.mkv"
  };
  const Case cases[] = {
      {"as spelt", {"film.mkv.001", "film.mkv", "other"}, false, 1},
      {"its own directory", {"./film.mkv"}, false, 0},
      {"in another case", {"FILM.MKV"}, false, 0},
      {"as spelt before another case", {"FILM.MKV", "film.mkv"}, false, 1},
      {"another directory", {"./films/film.mkv"}, false, std::nullopt},
      {"the directory above", {"../film.mkv"}, false, std::nullopt},
      {"an absolute name", {"/x/film.mkv"}, false, std::nullopt},
      {"a part, the only line", {"film.mkv.001"}, false, std::nullopt},
      {"a digest alone in its own file", {""}, true, 0},
      {"a digest alone in a list", {""}, false, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    std::vector<ChecksumLine> lines;
    for (const std::string& name : row.names) lines.push_back(ChecksumLine{name, DigestKind::md5, md5_hex, {}});
    const ChecksumLine* found = line_for(lines, "film.mkv", row.alone_is_its_own);
    ASSERT_EQ(found != nullptr, row.line.has_value());
    if (found) {
      EXPECT_EQ(found, &lines[*row.line]);
    }
  }
}

}  // namespace
}  // namespace linkweft
