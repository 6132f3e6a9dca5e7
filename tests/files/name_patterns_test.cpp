#include "files/name_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/work_directory.h"

namespace linkweft {
namespace {

struct FitCase {
  const char* pattern;
  const char* name;
  bool fits;
  bool fits_ignoring_case;
};

TEST(FitsPattern, StarIsAnyRunQuestionMarkOneCharacter) {
  const FitCase cases[] = {
      {"x.*", "x.1", true, true},
      {"x.*", "x.", true, true},
      {"x.*", "x", false, false},
      {"x.*", "y.1", false, false},
      {"*", "anything at all", true, true},
      {"*.001", "film.mkv.001", true, true},
      {"*.001", "film.mkv.0010", false, false},
      {"film.mkv.0*", "film.mkv.047", true, true},
      {"film.mkv.0*", "film.mkv.1", false, false},
      {"part?.dat", "part1.dat", true, true},
      {"part?.dat", "part10.dat", false, false},
      {"part?.dat", "part.dat", false, false},
      {"part??.dat", "part10.dat", true, true},
      {"a*b*c", "aXXbYYc", true, true},
      {"a*b*c", "abc", true, true},
      {"a*b*c", "aXXcYYb", false, false},
      {"*a*a*a", "aaXaaXa", true, true},
      {"**", "", true, true},
      {"?", "", false, false},
      {"backup.tar.part-??", "backup.tar.part-bz", true, true},
      // One character, whatever its bytes.
      {"?.txt", "\u00e9.txt", true, true},
      {"?.txt", "\u65e5.txt", true, true},
      {"??.txt", "\u65e5.txt", false, false},
      {"\u65e5*", "\u65e5\u672c.1", true, true},
      // A to z ignoring case; nothing else does.
      {"X.*", "x.1", false, true},
      {"x.*", "X.1", false, true},
      {"\u00c9*", "\u00e9.txt", false, false},
      // A leading dot is matched only by one.
      {"*", ".hidden", false, false},
      {"?hidden", ".hidden", false, false},
      {".*", ".hidden", true, true},
      {"x*", "x.hidden", true, true},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(fits_pattern(c.pattern, c.name, false), c.fits) << c.pattern << " / " << c.name;
    EXPECT_EQ(fits_pattern(c.pattern, c.name, true), c.fits_ignoring_case) << c.pattern << " / " << c.name;
  }
}

TEST(HasWildcards, StarOrQuestionMark) {
  EXPECT_TRUE(has_wildcards("x.*"));
  EXPECT_TRUE(has_wildcards("x.?"));
  EXPECT_FALSE(has_wildcards("x.1"));
  EXPECT_FALSE(has_wildcards("[ab].txt"));
}

TEST(Completes, TheStartAsSpeltOrIgnoringCase) {
  const FitCase cases[] = {
      {"fi", "film.001", true, true},       {"", "film.001", true, true},
      {"film.001", "film.001", true, true}, {"film.0010", "film.001", false, false},
      {"FI", "film.001", false, true},      {"", ".hidden", false, false},
      {".", ".hidden", true, true},         {"*", "*star", true, true},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(completes(c.pattern, c.name, false), c.fits) << c.pattern << " / " << c.name;
    EXPECT_EQ(completes(c.pattern, c.name, true), c.fits_ignoring_case) << c.pattern << " / " << c.name;
  }
}

// Each list is in natural order; shuffled, it sorts back into it.
TEST(NaturalOrder, NumbersAsNumbersTheRestByteByByte) {
  const std::vector<std::vector<std::string>> orders = {
      {"part1", "part2", "part10", "part11", "part100"},
      testing::numbered_names("x.", 12, 0),
      testing::numbered_names("x.", 12, 3),
      testing::numbered_names("film.mkv.", 47, 3),
      {"backup.tar.part-aa", "backup.tar.part-ab", "backup.tar.part-az", "backup.tar.part-ba", "backup.tar.part-bz"},
      // Case does not order, but breaks ties: capitals first.
      {"Part1", "part2", "PART10"},
      {"a", "B", "c"},
      {"X.1", "x.1"},
      // Leading zeros: equal numbers, the one written with more first.
      {"x.001", "x.01", "x.1", "x.2"},
      {"x.9", "x.010"},
      // Numbers anywhere, and beyond any integer type.
      {"2-a", "10-a"},
      {"v1.2", "v1.10", "v2.1"},
      {"n99999999999999999999", "n100000000000000000000"},
      // A shorter name that the longer begins with comes first.
      {"x", "x.1", "x1"},
      {"x.", "x.0"},
      // Beyond ASCII: byte by byte.
      {"z", "\u00e9", "\u65e5"},
  };
  std::mt19937 shuffler(20);
  for (const std::vector<std::string>& order : orders) {
    SCOPED_TRACE(order.front() + " ... " + order.back());
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      EXPECT_TRUE(natural_less(order[i], order[i + 1])) << order[i] << " before " << order[i + 1];
      EXPECT_FALSE(natural_less(order[i + 1], order[i])) << order[i + 1] << " not before " << order[i];
      EXPECT_FALSE(natural_less(order[i], order[i])) << "nothing before itself";
    }
    std::vector<std::string> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), shuffler);
    sort_naturally(shuffled);
    EXPECT_EQ(shuffled, order);
  }
}

TEST(NameRule, PicksAsSpeltElseIgnoringCaseInNaturalOrder) {
  const auto fits = [](std::string_view pattern) {
    return
        [pattern](const std::string& entry, bool ignoring_case) { return fits_pattern(pattern, entry, ignoring_case); };
  };
  const std::vector<std::string> entries = {"X.2", "x.10", "x.1", "y.1", "X.3"};
  struct RuleCase {
    const char* pattern;
    std::vector<std::string> picked;
    bool ignoring_case;
  };
  const RuleCase cases[] = {
      {"x.*", {"x.1", "x.10"}, false}, {"X.*", {"X.2", "X.3"}, false}, {"x.?", {"x.1"}, false},
      {"X.1*", {"x.1", "x.10"}, true}, {"Y.*", {"y.1"}, true},         {"z.*", {}, true},
  };
  for (const RuleCase& c : cases) {
    const Picked picked = picked_by_name_rule(entries, fits(c.pattern));
    EXPECT_EQ(picked.names, c.picked) << c.pattern;
    EXPECT_EQ(picked.ignoring_case, c.ignoring_case) << c.pattern;
  }
}

TEST(NameRule, NameByNameEachSpellingGroupDecidesForItself) {
  // Spellings of one name lie apart in byte order and share long starts:
  // each group must still meet whole, whatever else lies between them.
  const std::vector<std::string> entries = {"film.mkv.002", "Film.x",        "FILM.MKV.002",  "film.mkv.001",
                                            "film.MKV.003", "Film.mkv.003",  "FILM.MKV.004",  "film.Mkv.004",
                                            "film.a",       "film.mkv.0010", "FILM.MKV.0010x"};
  struct GroupCase {
    const char* pattern;
    std::vector<std::string> picked;
  };
  const GroupCase cases[] = {
      // As spelt where a group has it; else the one in capitals; else the
      // first in byte order; a name alone wherever either spelling fits.
      {"FILM.MKV.00?", {"film.mkv.001", "FILM.MKV.002", "Film.mkv.003", "FILM.MKV.004"}},
      {"film.mkv.00?", {"film.mkv.001", "film.mkv.002", "Film.mkv.003", "FILM.MKV.004"}},
      {"film.mkv.001*", {"film.mkv.001", "film.mkv.0010", "FILM.MKV.0010x"}},
      {"F*.?", {"film.a", "Film.x"}},
  };
  for (const GroupCase& c : cases) {
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (fits_pattern(c.pattern, entries[i], true)) fitting.push_back(i);
    }
    const std::vector<std::size_t> picked = picked_name_by_name(
        entries, fitting, [&](const std::string& entry) { return fits_pattern(c.pattern, entry, false); });
    std::vector<std::string> names;
    for (const std::size_t index : picked) names.push_back(entries[index]);
    EXPECT_EQ(names, c.picked) << c.pattern;
  }
}

TEST(CommonStart, LongestSharedNeverHalfACharacter) {
  struct CommonCase {
    std::vector<std::string> names;
    bool ignoring_case;
    const char* common;
  };
  const CommonCase cases[] = {
      {{"film.001", "film.002", "film.010"}, false, "film.0"},
      {{"film.001"}, false, "film.001"},
      {{}, false, ""},
      {{"abc", "xyz"}, false, ""},
      {{"x.1", "x.10"}, false, "x.1"},
      {{"Film.1", "film.2"}, false, ""},
      {{"Film.1", "film.2"}, true, "Film."},
      // U+00E9 and U+00EA share their first byte.
      {{"caf\u00e9", "caf\u00ea"}, false, "caf"},
      {{"\u65e5\u672c", "\u65e5\u6708"}, false, "\u65e5"},
  };
  for (const CommonCase& c : cases) {
    EXPECT_EQ(common_start(c.names, c.ignoring_case), c.common) << (c.names.empty() ? "none" : c.names.front());
  }
}

TEST(SplitLastComponent, AfterTheLastSeparator) {
  struct SplitCase {
    const char* name;
    const char* separators;
    const char* directory;
    const char* last;
  };
  const SplitCase cases[] = {
      {"x.*", "/", "", "x.*"},
      {"parts/x.*", "/", "parts/", "x.*"},
      {"/srv/a/b/x.*", "/", "/srv/a/b/", "x.*"},
      {"parts/", "/", "parts/", ""},
      {"/", "/", "/", ""},
      {"a\\b", "/", "", "a\\b"},
      {"C:\\parts\\x.*", "\\/:", "C:\\parts\\", "x.*"},
      {"C:x.*", "\\/:", "C:", "x.*"},
      {"d/e\\f", "\\/:", "d/e\\", "f"},
  };
  for (const SplitCase& c : cases) {
    const NameParts parts = split_last_component(c.name, c.separators);
    EXPECT_EQ(parts.directory, c.directory) << c.name;
    EXPECT_EQ(parts.last, c.last) << c.name;
  }
}

}  // namespace
}  // namespace linkweft
