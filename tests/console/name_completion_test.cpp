// Tab and Shift+Tab through the completion cycle, over names the test
// gives: what each press leaves on the reply line, and what is asked for.

#include "console/name_completion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scripted_host.h"

namespace linkweft {
namespace {

using testing::GivenNames;

constexpr bool tab = true;
constexpr bool shift_tab = false;
constexpr std::optional<std::u32string> bell = std::nullopt;

struct PressCase {
  const char* label;
  std::u32string line;
  std::string typed;  // what the field gives, for the names below
  NameCompletions names;
  std::vector<bool> presses;
  std::vector<std::optional<std::u32string>> lines;  // after each press
};

const NameCompletions split_parts{{"film.001", "film.002", "film.010"}, "film.0"};

std::vector<PressCase> press_cases() {
  return {
      {"one name completes at once", U"rep", "rep", {{"report.txt"}, "report.txt"}, {tab}, {U"report.txt"}},
      {"several: the common start first, then each name round and round",
       U"fi",
       "fi",
       split_parts,
       {tab, tab, tab, tab, tab},
       {U"film.0", U"film.001", U"film.002", U"film.010", U"film.001"}},
      {"shift tab goes back round",
       U"fi",
       "fi",
       split_parts,
       {tab, shift_tab, shift_tab, tab},
       {U"film.0", U"film.010", U"film.002", U"film.010"}},
      {"shift tab first shows the last name, not the common start",
       U"fi",
       "fi",
       split_parts,
       {shift_tab, shift_tab, tab},
       {U"film.010", U"film.002", U"film.010"}},
      {"a common start that adds nothing: tab shows the first",
       U"film.0",
       "film.0",
       split_parts,
       {tab, tab},
       {U"film.001", U"film.002"}},
      {"a common start that adds nothing: shift tab shows the last",
       U"film.0",
       "film.0",
       split_parts,
       {shift_tab, shift_tab},
       {U"film.010", U"film.002"}},
      {"nothing completes: the bell", U"zz", "zz", {}, {tab, shift_tab}, {bell, bell}},
      {"in another case, the names' own spelling",
       U"FILM",
       "FILM",
       {{"film.1", "film.2"}, "film."},
       {tab, tab},
       {U"film.", U"film.1"}},
      {"a directory in the name stays as typed",
       U"sub/x",
       "sub/x",
       {{"sub/x.1", "sub/x.2"}, "sub/x."},
       {tab},
       {U"sub/x."}},
      // The field the reply gives: its blanks and its opening quote stay.
      {"leading blanks stay", U"  rep", "rep", {{"report.txt"}, "report.txt"}, {tab}, {U"  report.txt"}},
      {"an open quote stays", U" \"a,", "a,", {{"a,b.txt"}, "a,b.txt"}, {tab}, {U" \"a,b.txt"}},
      {"a comma in a name opens a quote", U"a", "a", {{"a,b.txt"}, "a,b.txt"}, {tab}, {U"\"a,b.txt"}},
      {"so does a blank first", U"", "", {{" lead.txt"}, " lead.txt"}, {tab}, {U"\" lead.txt"}},
      {"so does a double quote first", U"", "", {{"\"q.txt"}, "\"q.txt"}, {tab}, {bell}},
      {"a double quote later is an ordinary character",
       U"",
       "",
       {{"say\"hi\".txt"}, "say\"hi\".txt"},
       {tab},
       {U"say\"hi\".txt"}},
      {"a quoted field cannot hold a double quote",
       U"\"s",
       "s",
       {{"say\"hi\".txt", "s.txt"}, "s"},
       {tab},
       {U"\"s.txt"}},
      {"a name no character can give is left out",
       U"x",
       "x",
       {{"x\xff.bin", "x\a.bin", "x.bin"}, "x"},
       {tab},
       {U"x.bin"}},
      {"a name too long for the line is left out",
       U"l",
       "l",
       {{"l" + std::string(20, 'o'), "l.txt"}, "l"},
       {tab},
       {U"l.txt"}},
      {"characters beyond ascii",
       U"\u65e5",
       "\u65e5",
       {{"\u65e5\u672c.1", "\u65e5\u672c.2"}, "\u65e5\u672c."},
       {tab, tab},
       {U"\u65e5\u672c.", U"\u65e5\u672c.1"}},
  };
}

TEST(CompletionCycle, EachPressLeavesTheLineTheTableSays) {
  for (const PressCase& c : press_cases()) {
    SCOPED_TRACE(c.label);
    GivenNames names;
    names.names[c.typed] = c.names;
    CompletionCycle cycle(20);
    std::u32string line = c.line;
    for (std::size_t i = 0; i < c.presses.size(); ++i) {
      const std::optional<std::u32string> shown = cycle.press(line, c.presses[i], names);
      EXPECT_EQ(shown, c.lines[i]) << "press " << i + 1;
      if (shown) line = *shown;
    }
  }
}

TEST(CompletionCycle, AFieldThatEndsBeforeTheLineCompletesNothing) {
  for (const std::u32string line : {U"a,b", U"\"a\"", U"\"a\" b", U" x,"}) {
    GivenNames names;
    CompletionCycle cycle(255);
    EXPECT_EQ(cycle.press(line, tab, names), bell);
    EXPECT_TRUE(names.asked.empty()) << "nothing to ask for";
  }
}

// One name ends the cycle at once, so that the next press completes what
// it gave: a directory's entries after its separator.
TEST(CompletionCycle, AfterOneNameOrTheEndTheNextPressAsksAfresh) {
  GivenNames names;
  names.names["s"] = {{"sub/"}, "sub/"};
  names.names["sub/"] = {{"sub/a", "sub/b"}, "sub/"};
  CompletionCycle cycle(255);
  EXPECT_EQ(cycle.press(U"s", tab, names), U"sub/");
  EXPECT_EQ(cycle.press(U"sub/", tab, names), U"sub/a");
  EXPECT_EQ(cycle.press(U"sub/a", tab, names), U"sub/b");
  EXPECT_EQ(names.asked, (std::vector<std::string>{"s", "sub/"})) << "a cycle asks once";
  cycle.end();
  EXPECT_EQ(cycle.press(U"sub/", shift_tab, names), U"sub/b");
  EXPECT_EQ(names.asked.size(), 3u);
}

}  // namespace
}  // namespace linkweft
