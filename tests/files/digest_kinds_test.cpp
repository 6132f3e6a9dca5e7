// The kinds of digest as one table: each row's own tags, endings and lists
// lead back to it, and a length alone names the commonest kind of it.

#include "files/digest_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace linkweft {
namespace {

TEST(DigestKinds, EachRowIsFoundAgainByItsTagsAndNoTwoShareAName) {
  std::set<DigestKind> kinds;
  std::set<std::string> words;
  for (const DigestKindRow& row : digest_kind_rows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(kinds.insert(row.kind).second) << "one row a kind";
    EXPECT_EQ(&row_of(row.kind), &row);
    EXPECT_GT(row.hex_digits, 0u);
    for_each_word(row.tags, [&](std::string_view tag) {
      EXPECT_EQ(kind_of_tag(tag), row.kind) << tag;
      EXPECT_TRUE(words.insert("tag " + std::string(tag)).second) << tag;
    });
    for_each_word(row.endings, [&](std::string_view ending) {
      EXPECT_TRUE(ending.starts_with('.')) << ending;
      EXPECT_TRUE(words.insert("ending " + std::string(ending)).second) << ending;
    });
    for_each_word(row.list_names, [&](std::string_view name) {
      EXPECT_TRUE(words.insert("list " + std::string(name)).second) << name;
    });
  }
}

TEST(DigestKinds, ALengthAloneNamesTheCommonestKindOfIt) {
  EXPECT_EQ(kind_of_length(32), DigestKind::md5);
  EXPECT_EQ(kind_of_length(40), DigestKind::sha1);
  EXPECT_EQ(kind_of_length(64), DigestKind::sha256);
  EXPECT_EQ(kind_of_length(128), DigestKind::sha512);
  EXPECT_EQ(kind_of_length(8), DigestKind::crc32);
  EXPECT_EQ(kind_of_length(16), std::nullopt) << "XXH64 only where a name says so";
  EXPECT_EQ(kind_of_length(63), std::nullopt);
  EXPECT_EQ(kind_of_tag("sha256"), DigestKind::sha256) << "in either case";
  EXPECT_EQ(kind_of_tag("SHA2-512"), DigestKind::sha512);
  EXPECT_EQ(kind_of_tag("ROT13"), std::nullopt);
}

}  // namespace
}  // namespace linkweft
