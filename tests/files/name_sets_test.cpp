// Numbered sets as tables: what a part's number is, which names form a set,
// what makes one incomplete, and the files beside a set that are never parts.

#include "files/name_sets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace linkweft {
namespace {

using Names = std::vector<std::string>;

TEST(PartNumber, IsTheFinalDigitsElseTheFinalLettersAfterASeparator) {
  struct Case {
    const char* name;
    std::optional<PartNumber::Kind> kind;
    const char* before;
    const char* run;
  };
  const Case cases[] = {
      {"film.mkv.001", PartNumber::Kind::digits, "film.mkv.", "001"},
      {"x.12", PartNumber::Kind::digits, "x.", "12"},
      {"x00", PartNumber::Kind::digits, "x", "00"},
      {"backup.tar.gz.part-ab", PartNumber::Kind::letters, "backup.tar.gz.part-", "ab"},
      {"log_b", PartNumber::Kind::letters, "log_", "b"},
      {"film.mkv", PartNumber::Kind::letters, "film.", "mkv"},
      {"xaa", std::nullopt, "", ""},
      {"x.1a", std::nullopt, "", ""},
      {"part-AB", std::nullopt, "", ""},
      {"README", std::nullopt, "", ""},
      {"x.1234567890123456789", std::nullopt, "", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<PartNumber> number = part_number(row.name);
    ASSERT_EQ(number.has_value(), row.kind.has_value());
    if (!number) continue;
    EXPECT_EQ(number->kind, *row.kind);
    EXPECT_EQ(number->before, row.before);
    EXPECT_EQ(number->run, row.run);
  }
}

TEST(SetStem, IsTheNameWithoutItsNumberAndTheSeparatorBeforeIt) {
  EXPECT_EQ(set_stem(*part_number("film.mkv.007")), "film.mkv");
  EXPECT_EQ(set_stem(*part_number("backup.tar.gz.part-ab")), "backup.tar.gz.part");
  EXPECT_EQ(set_stem(*part_number("x00")), "x");
}

TEST(SetsAmong, GroupNamesThatDifferOnlyInTheirFinalNumber) {
  struct Case {
    const char* label;
    Names names;
    std::vector<Names> sets;  // the members of each, in number order
  };
  const Case cases[] = {
      {"unpadded numbers", {"x.10", "x.2", "x.1"}, {{"x.1", "x.2", "x.10"}}},
      {"padded numbers", {"film.001", "film.002", "film.004"}, {{"film.001", "film.002", "film.004"}}},
      {"letters of one length", {"part-ab", "part-aa", "part-ba"}, {{"part-aa", "part-ab", "part-ba"}}},
      {"letters of two lengths are two sets of one", {"p.a", "p.aa"}, {}},
      {"a set of one is no set", {"x.1", "notes.txt"}, {}},
      {"other stems", {"a.1", "b.1"}, {}},
      {"two sets", {"x.1", "y.1", "x.2", "y.2"}, {{"x.1", "x.2"}, {"y.1", "y.2"}}},
      {"parts in either case", {"Film.001", "film.002"}, {{"Film.001", "film.002"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    std::vector<Names> found;
    for (const NameSet& set : sets_among(row.names)) {
      Names members;
      for (const std::size_t index : set.members) members.push_back(row.names[index]);
      found.push_back(members);
    }
    EXPECT_EQ(found, row.sets);
  }
}

TEST(NameSet, NamesAPartAsTheSetSpellsItsParts) {
  const Names padded = {"film.mkv.001", "film.mkv.047"};
  EXPECT_EQ(sets_among(padded).front().name_of(3), "film.mkv.003");
  const Names plain = {"x.1", "x.12"};
  EXPECT_EQ(sets_among(plain).front().name_of(3), "x.3");
  const Names letters = {"part-aa", "part-bz"};
  EXPECT_EQ(sets_among(letters).front().name_of(27), "part-bb");
  EXPECT_EQ(sets_among(letters).front().name_of(0), "part-aa");
}

struct FaultCase {
  const char* label;
  Names names;  // the pattern's take
  std::vector<std::uint64_t> sizes;
  Names others;  // the directory's other entries
  std::optional<SetFault::Kind> kind;
  const char* part;
};

TEST(FaultIn, AGapAMissingFirstPartOrOneShortPartMakesASetIncomplete) {
  using Kind = SetFault::Kind;
  const FaultCase cases[] = {
      {"whole", {"f.001", "f.002", "f.003"}, {9, 9, 4}, {}, std::nullopt, ""},
      {"a gap in padded digits", {"f.001", "f.002", "f.004"}, {9, 9, 9}, {}, Kind::missing, "f.003"},
      {"a gap in plain numbers", {"x.1", "x.2", "x.4", "x.10"}, {1, 1, 1, 1}, {}, Kind::missing, "x.3"},
      {"a gap in letters", {"part-aa", "part-ab", "part-ad"}, {5, 5, 5}, {}, Kind::missing, "part-ac"},
      {"a part the pattern left out is no gap", {"x.1", "x.3"}, {5, 5}, {"x.2"}, std::nullopt, ""},
      {"the same part spelt otherwise is a gap", {"f.001", "f.003"}, {5, 5}, {"f.2"}, Kind::missing, "f.002"},
      {"a plain part spelt with a zero is a gap", {"x.1", "x.3"}, {5, 5}, {"x.02"}, Kind::missing, "x.2"},
      {"padded to the width, no further", {"f.098", "f.099", "f.101"}, {5, 5, 5}, {"f.1", "f.100"}, std::nullopt, ""},
      {"padded past the width is a gap",
       {"f.098", "f.099", "f.101"},
       {5, 5, 5},
       {"f.1", "f.0100"},
       Kind::missing,
       "f.100"},
      {"the first part missing", {"f.002", "f.003"}, {5, 5}, {}, Kind::missing, "f.001"},
      {"a first part below, left out", {"x.2", "x.3"}, {5, 5}, {"x.1"}, std::nullopt, ""},
      {"a set starting at 0", {"f.000", "f.001", "f.002"}, {5, 5, 5}, {}, std::nullopt, ""},
      {"letters not starting at aa", {"part-ab", "part-ac"}, {5, 5}, {}, Kind::missing, "part-aa"},
      {"a short part between", {"x.1", "x.2", "x.3", "x.4", "x.5"}, {10, 10, 7, 10, 3}, {}, Kind::short_part, "x.3"},
      {"a short first part", {"x.1", "x.2", "x.3"}, {7, 10, 10}, {}, std::nullopt, ""},
      {"a short first part, two after", {"x.1", "x.2", "x.3", "x.4"}, {7, 10, 10, 1}, {}, Kind::short_part, "x.1"},
      {"only the last short", {"x.1", "x.2", "x.3", "x.4"}, {10, 10, 10, 4}, {}, std::nullopt, ""},
      {"varied sizes, as rotated logs", {"l.1", "l.2", "l.3", "l.4"}, {10, 9, 8, 7}, {}, std::nullopt, ""},
      {"two short parts", {"x.1", "x.2", "x.3", "x.4", "x.5"}, {10, 10, 7, 7, 3}, {}, std::nullopt, ""},
      {"one longer part", {"x.1", "x.2", "x.3", "x.4"}, {10, 10, 12, 3}, {}, std::nullopt, ""},
      {"a gap before a short part", {"x.1", "x.2", "x.4", "x.5"}, {10, 7, 10, 10}, {}, Kind::missing, "x.3"},
  };
  for (const FaultCase& row : cases) {
    SCOPED_TRACE(row.label);
    Names entries = row.names;
    entries.insert(entries.end(), row.others.begin(), row.others.end());
    const std::vector<NameSet> sets = sets_among(row.names);
    ASSERT_EQ(sets.size(), 1u);
    const std::optional<SetFault> fault = fault_in(sets.front(), row.names, row.sizes, entries);
    ASSERT_EQ(fault.has_value(), row.kind.has_value()) << (fault ? fault->part : "");
    if (!fault) continue;
    EXPECT_EQ(fault->kind, *row.kind);
    EXPECT_EQ(fault->part, row.part);
  }
}

TEST(FaultIn, AFarNumberIsOneGapNotAMillionLookups) {
  const Names names = {"x.1", "x.999999999999"};
  const std::vector<NameSet> sets = sets_among(names);
  const std::optional<SetFault> fault = fault_in(sets.front(), names, {1, 1}, names);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->part, "x.2");
}

TEST(Companions, AreChecksumAndParityFilesInEitherCase) {
  for (const char* name : {"film.mkv.sha256", "FILM.MKV.SFV", "film.mkv.md5", "film.mkv.sha1", "film.mkv.sha512",
                           "film.mkv.crc", "film.vol00+01.par2", "Film.Mkv.Sha256"}) {
    EXPECT_TRUE(is_companion(name)) << name;
  }
  for (const char* name : {"film.mkv.001", "film.mkv", "film.md5sum", "sha256", "film.crc32"}) {
    EXPECT_FALSE(is_companion(name)) << name;
  }
}

TEST(InfoFile, IsASmallPartZeroBesideAPartOne) {
  struct Case {
    const char* name;
    std::uint64_t size;
    Names entries;
    bool info;
  };
  const Case cases[] = {
      {"film.mkv.000", 200, {"film.mkv.001", "film.mkv.002"}, true},
      {"film.mkv.000", 1023, {"FILM.MKV.001"}, true},
      {"film.mkv.000", 1024, {"film.mkv.001"}, false},
      {"film.mkv.000", 200, {"film.mkv.002"}, false},
      {"x.00", 10, {"x.01"}, true},
      {"x00", 10, {"x01"}, false},
      {"film.mkv.001", 10, {"film.mkv.002"}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_info_file(row.name, row.size, row.entries), row.info);
  }
}

}  // namespace
}  // namespace linkweft
