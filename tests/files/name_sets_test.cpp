// Numbered sets as tables: what a part's number is, which names and sizes
// make a split, what makes one incomplete, and the names beside a split that
// are left out.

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
      {"xaa", PartNumber::Kind::letters, "x", "aa"},
      {"PREFIXab", PartNumber::Kind::letters, "PREFIX", "ab"},
      {"xaaa", PartNumber::Kind::letters, "xa", "aa"},
      {"aa", std::nullopt, "", ""},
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
  EXPECT_EQ(set_stem(*part_number("xab")), "x");
}

struct Sized {
  std::string name;
  std::uint64_t size;
};

// The names and sizes of `files`, apart.
Names names_of(const std::vector<Sized>& files) {
  Names names;
  for (const Sized& file : files) names.push_back(file.name);
  return names;
}
std::vector<std::uint64_t> sizes_of(const std::vector<Sized>& files) {
  std::vector<std::uint64_t> sizes;
  for (const Sized& file : files) sizes.push_back(file.size);
  return sizes;
}

// What splits_among makes of a take: the members of each split in number
// order, then the names left out beside them.
struct Made {
  std::vector<Names> splits;
  Names left_out;
  bool operator==(const Made&) const = default;
};

Made made_of(const std::vector<Sized>& files) {
  const Names names = names_of(files);
  const TakeSets take = splits_among(names, sizes_of(files));
  Made made;
  for (const NameSet& split : take.splits) {
    Names members;
    for (const std::size_t index : split.members) members.push_back(names[index]);
    made.splits.push_back(members);
  }
  for (const std::size_t index : take.left_out) made.left_out.push_back(names[index]);
  return made;
}

void PrintTo(const Made& made, std::ostream* out) {
  for (const Names& split : made.splits) {
    *out << "split:";
    for (const std::string& name : split) *out << ' ' << name;
    *out << "; ";
  }
  *out << "left out:";
  for (const std::string& name : made.left_out) *out << ' ' << name;
}

TEST(SplitsAmong, AreNamesNumberedAlikeWhoseSizesAreCutAsASplitterCuts) {
  struct Case {
    const char* label;
    std::vector<Sized> files;
    Made made;
  };
  const Case cases[] = {
      {"unpadded numbers", {{"x.10", 5}, {"x.2", 9}, {"x.1", 9}}, {{{"x.1", "x.2", "x.10"}}, {}}},
      {"padded numbers",
       {{"film.001", 9}, {"film.002", 9}, {"film.004", 9}},
       {{{"film.001", "film.002", "film.004"}}, {}}},
      {"letters of one length",
       {{"part-ab", 9}, {"part-aa", 9}, {"part-ba", 2}},
       {{{"part-aa", "part-ab", "part-ba"}}, {}}},
      {"split's own names",
       {{"xab", 100}, {"xaa", 100}, {"xac", 100}, {"xad", 40}},
       {{{"xaa", "xab", "xac", "xad"}}, {}}},
      {"split -d", {{"x00", 7}, {"x01", 7}, {"x02", 7}}, {{{"x00", "x01", "x02"}}, {}}},
      {"a prefix of split's", {{"logsaa", 7}, {"logsab", 3}}, {{{"logsaa", "logsab"}}, {}}},
      {"letters of two lengths are two sets of one", {{"p.a", 5}, {"p.aa", 5}}, {}},
      {"a set of one is no set", {{"x.1", 5}, {"notes.txt", 5}}, {}},
      {"other stems", {{"a.1", 5}, {"b.1", 5}}, {}},
      {"two splits", {{"x.1", 5}, {"y.1", 5}, {"x.2", 5}, {"y.2", 5}}, {{{"x.1", "x.2"}, {"y.1", "y.2"}}, {}}},
      {"parts in either case", {{"Film.001", 5}, {"film.002", 5}}, {{{"Film.001", "film.002"}}, {}}},
      {"the last larger: plain files", {{"x.1", 5}, {"x.2", 9}}, {}},
      {"rotated logs of varied sizes",
       {{"app.log.1", 90}, {"app.log.2", 70}, {"app.log.3", 95}, {"app.log.5", 20}},
       {}},
      {"chapters", {{"a1b9", 400}, {"a1b10", 410}}, {}},
      {"photos", {{"IMG_0001", 3000}, {"IMG_0002", 2999}, {"IMG_0003", 3100}}, {}},
      {"volumes of an archive", {{"backup.part1.rar", 50}, {"backup.part2.rar", 50}}, {}},
      {"all empty", {{"x.1", 0}, {"x.2", 0}}, {}},
      {"one part cut short among many",
       {{"x.1", 10}, {"x.2", 10}, {"x.3", 7}, {"x.4", 3}},
       {{{"x.1", "x.2", "x.3", "x.4"}}, {}}},
      {"two parts cut short", {{"x.1", 10}, {"x.2", 10}, {"x.3", 7}, {"x.4", 7}, {"x.5", 3}}, {}},
      {"a part 0 of the parts' size is the first",
       {{"s.000", 500}, {"s.001", 500}, {"s.002", 500}},
       {{{"s.000", "s.001", "s.002"}}, {}}},
      {"a part 0 of another size is left out",
       {{"f.000", 200}, {"f.001", 50}, {"f.002", 50}, {"f.003", 20}},
       {{{"f.001", "f.002", "f.003"}}, {"f.000"}}},
      {"a large part 0 of another size is left out too",
       {{"f.000", 2000}, {"f.001", 50}, {"f.002", 50}},
       {{{"f.001", "f.002"}}, {"f.000"}}},
      {"companions beside a split",
       {{"film.mkv.001", 50},
        {"film.mkv.002", 50},
        {"film.mkv.003", 20},
        {"film.mkv.sha256", 80},
        {"FILM.MKV.SFV", 40},
        {"film.mkv.vol00+01.par2", 40},
        {"film.mkv.nfo", 9},
        {"notes.txt", 7}},
       {{{"film.mkv.001", "film.mkv.002", "film.mkv.003"}},
        {"film.mkv.sha256", "FILM.MKV.SFV", "film.mkv.vol00+01.par2", "film.mkv.nfo"}}},
      {"numbered companions make no set of their own",
       {{"film.mkv.001", 50}, {"film.mkv.002", 50}, {"film.mkv.b2", 140}, {"film.mkv.b3", 140}},
       {{{"film.mkv.001", "film.mkv.002"}}, {"film.mkv.b2", "film.mkv.b3"}}},
      {"beside split's own names",
       {{"xaa", 9}, {"xab", 9}, {"x.sfv", 30}, {"xorg.conf", 30}},
       {{{"xaa", "xab"}}, {"x.sfv"}}},
      {"without a split nothing is left out", {{"a.md5", 40}, {"b.md5", 40}, {"a.1", 4}, {"a.2", 9}}, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(made_of(row.files), row.made);
  }
}

// The first split of `names` each of size 9.
NameSet split_of(const Names& names) {
  const TakeSets take = splits_among(names, std::vector<std::uint64_t>(names.size(), 9));
  EXPECT_EQ(take.splits.size(), 1U);
  return take.splits.empty() ? NameSet{} : take.splits.front();
}

TEST(NameSet, NamesAPartAsTheSetSpellsItsParts) {
  EXPECT_EQ(split_of({"film.mkv.001", "film.mkv.047"}).name_of(3), "film.mkv.003");
  EXPECT_EQ(split_of({"x.1", "x.12"}).name_of(3), "x.3");
  const NameSet letters = split_of({"part-aa", "part-bz"});
  EXPECT_EQ(letters.name_of(27), "part-bb");
  EXPECT_EQ(letters.name_of(0), "part-aa");
  EXPECT_EQ(split_of({"xab", "xac"}).name_of(0), "xaa");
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
      {"a short first part, two after", {"x.1", "x.2", "x.3", "x.4"}, {7, 10, 10, 1}, {}, Kind::short_part, "x.1"},
      {"only the last short", {"x.1", "x.2", "x.3", "x.4"}, {10, 10, 10, 4}, {}, std::nullopt, ""},
      {"a gap before a short part", {"x.1", "x.2", "x.4", "x.5"}, {10, 7, 10, 10}, {}, Kind::missing, "x.3"},
  };
  for (const FaultCase& row : cases) {
    SCOPED_TRACE(row.label);
    Names entries = row.names;
    entries.insert(entries.end(), row.others.begin(), row.others.end());
    const TakeSets take = splits_among(row.names, row.sizes);
    ASSERT_EQ(take.splits.size(), 1u);
    const std::optional<SetFault> fault = fault_in(take.splits.front(), row.names, row.sizes, entries);
    ASSERT_EQ(fault.has_value(), row.kind.has_value()) << (fault ? fault->part : "");
    if (!fault) continue;
    EXPECT_EQ(fault->kind, *row.kind);
    EXPECT_EQ(fault->part, row.part);
  }
}

TEST(FaultIn, AFarNumberIsOneGapNotAMillionLookups) {
  const Names names = {"x.1", "x.999999999999"};
  const std::optional<SetFault> fault = fault_in(split_of(names), names, {9, 9}, names);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->part, "x.2");
}

}  // namespace
}  // namespace linkweft
