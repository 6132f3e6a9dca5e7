// Replies given on the command line, in process: each typed at its prompt as
// if keyed, the keyboard's keys after them; one part of a set standing for
// the whole set, into the set's name; and names pasted as a terminal pastes
// a dragged file, found once their quoting is undone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "join/dialogue_texts.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::write_file;

std::string header_for(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

struct Outcome {
  int status;
  std::string screen;
};

Outcome run_with(testing::ProgramRun& run, GivenReplies given) {
  ProgramHost host = run.host_with(run.keys, run.files);
  host.given = std::move(given);
  const int status = run_program(host);
  return Outcome{status, run.screen_text()};
}

TEST(GivenReplies, AreTypedAtTheirPromptsAsIfKeyedThenTheKeyboardsKeys) {
  testing::ProgramRun run;
  write_file("part1", "first ");
  write_file("part2", "second");
  run.keys.line("");  // the last reply, typed ahead
  const Outcome outcome = run_with(run, {"whole.bin", {"part1", "part2"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file("whole.bin"), "first second");
  EXPECT_EQ(read_file("report.txt"), header_for("whole.bin") + "part1 6 bytes\r\npart2 6 bytes\r\n");
  const std::string source_prompt(texts::source_prompt);
  EXPECT_NE(outcome.screen.find(std::string(texts::destination_prompt) + "whole.bin\n" + source_prompt + "\npart1\n" +
                                source_prompt + "\npart2\n" + source_prompt + "\n\n\nDONE!"),
            std::string::npos)
      << outcome.screen;
  EXPECT_EQ(run.keys.waits, 1u) << "only the last reply came from the keyboard";
}

TEST(GivenReplies, SourcesWithoutADestinationFollowTheOneTyped) {
  testing::ProgramRun run;
  write_file("a", "A");
  write_file("b", "B");
  run.keys.line("typed").line("");
  EXPECT_EQ(run_with(run, {std::nullopt, {"a", "b"}}).status, 0);
  EXPECT_EQ(read_file("typed"), "AB");
  EXPECT_EQ(read_file("report.txt"), header_for("typed") + "a 1 bytes\r\nb 1 bytes\r\n");
}

TEST(GivenReplies, NamesTheReplysFieldWouldCutAreTypedBetweenDoubleQuotes) {
  testing::ProgramRun run;
  write_file("a,b", "comma");
  write_file(" lead", "blank");
  run.keys.line("");
  EXPECT_EQ(run_with(run, {"out", {"a,b", " lead"}}).status, 0);
  EXPECT_EQ(read_file("out"), "commablank");
  EXPECT_EQ(read_file("report.txt"), header_for("out") + "a,b 5 bytes\r\n lead 5 bytes\r\n");
}

TEST(GivenReplies, OnePartStandsForItsWholeSetIntoTheSetsName) {
  testing::ProgramRun run;
  write_file("film.mkv.001", "one ");
  write_file("film.mkv.002", "two ");
  write_file("film.mkv.003", "ten");
  write_file("film.mkv.sha1", "this is no checksum\n");
  run.keys.line("");
  const Outcome outcome = run_with(run, {std::nullopt, {"film.mkv.002"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file("film.mkv"), "one two ten");
  EXPECT_EQ(read_file("report.txt"),
            header_for("film.mkv") + "film.mkv.001 4 bytes\r\nfilm.mkv.002 4 bytes\r\nfilm.mkv.003 3 bytes\r\n");
  EXPECT_NE(outcome.screen.find(std::string(texts::destination_prompt) + "film.mkv\n"), std::string::npos)
      << outcome.screen;
  EXPECT_NE(outcome.screen.find("\nfilm.mkv.002\n"), std::string::npos) << "the part as given";
  EXPECT_NE(outcome.screen.find("film.mkv.sha1: unreadable"), std::string::npos) << "checked as a pattern's set";
}

TEST(GivenReplies, OnePartsSetIsCheckedAsItsPatternWouldBe) {
  testing::ProgramRun run;
  write_file("x.1", "1");
  write_file("x.3", "3");
  run.keys.line("");
  EXPECT_EQ(run_with(run, {std::nullopt, {"x.3"}}).status, error::file_not_found);
  EXPECT_EQ(read_file("report.txt"), header_for("x") + "x.2");
}

TEST(GivenReplies, WhereTheSetsNameIsTakenTheKeyboardNamesTheDestination) {
  testing::ProgramRun run;
  write_file("x", "an older file of that name");
  write_file("x.1", "1");
  write_file("x.2", "2");
  run.keys.line("joined").line("");
  EXPECT_EQ(run_with(run, {std::nullopt, {"x.1"}}).status, 0);
  EXPECT_EQ(read_file("joined"), "12");
  EXPECT_EQ(read_file("x"), "an older file of that name");
  EXPECT_EQ(run.failure_line.remarks, std::vector<std::string>{"x is there already, so the destination was asked for"});
}

TEST(GivenReplies, WhereTheSetsNameIsTakenAndNoOneTypesTheRunIsRefusedUndrawn) {
  testing::ProgramRun run;
  write_file("x", "an older file of that name");
  write_file("x.1", "1");
  write_file("x.2", "2");
  ProgramHost host = run.host_with(run.keys, run.files);
  host.given = {std::nullopt, {"x.1"}};
  host.keys_typed = false;
  EXPECT_EQ(run_program(host), 2);
  EXPECT_EQ(run.screen_text(), "") << "nothing drawn";
  EXPECT_FALSE(testing::file_exists("report.txt")) << "nothing made";
  EXPECT_EQ(run.failure_line.remarks,
            std::vector<std::string>{"x is there already: name the destination with -o (linkweft -o DESTINATION x.1)"});
}

TEST(GivenReplies, NamesAShellGaveForASetAreThatSetInTheOrderOfTheirNumbers) {
  testing::ProgramRun run;
  std::vector<std::string> given;
  std::string whole;
  for (int part = 1; part <= 11; ++part) {
    const std::string name = "x." + std::to_string(part);
    const std::string bytes = part < 11 ? "[" + std::to_string(part % 10) + "]" : "!";
    write_file(name, bytes);
    given.push_back(name);
    whole += bytes;
  }
  write_file("x.sfv", "; no line for x\n");
  given.push_back("x.sfv");
  std::sort(given.begin(), given.end());  // as a shell expands x.*: x.1 x.10 x.11 x.2 ...
  run.keys.line("");
  const Outcome outcome = run_with(run, {std::nullopt, given});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file("x"), whole);
  EXPECT_NE(outcome.screen.find("left out beside the set: x.sfv"), std::string::npos) << outcome.screen;
  EXPECT_EQ(run.keys.waits, 1u) << "each part at its prompt, then the last reply";
}

TEST(GivenReplies, NamesInAnOrderAPersonChoseAreJoinedInThatOrder) {
  testing::ProgramRun run;
  write_file("b.1", "one ");
  write_file("b.2", "two ");
  run.keys.line("");
  EXPECT_EQ(run_with(run, {"out", {"b.2", "b.1"}}).status, 0);
  EXPECT_EQ(read_file("out"), "two one ");
}

TEST(GivenReplies, ASourceNamedThatIsNotThereEndsTheRunBeforeAByteAndIsNeverMade) {
  struct Case {
    const char* label;
    std::vector<std::string> sources;
    std::string named;
  };
  const Case cases[] = {
      {"a name", {"a", "gone", "b"}, "gone"},
      {"a pattern that fits nothing", {"a", "zz*"}, "zz*"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    write_file("a", "A");
    write_file("b", "B");
    run.keys.line("");
    EXPECT_EQ(run_with(run, {"whole", row.sources}).status, error::file_not_found);
    EXPECT_EQ(read_file("report.txt"), header_for("whole") + row.named);
    EXPECT_FALSE(testing::file_exists("whole")) << "the destination it made, removed";
    EXPECT_FALSE(testing::file_exists("gone")) << "never made";
    ASSERT_TRUE(run.failure_line.told.has_value());
    EXPECT_EQ(run.failure_line.told->subject, row.named);
  }
}

TEST(GivenReplies, TheDestinationGivenEndsAsExactlyItsSourcesWhereTypedOnesKeepItsTail) {
  testing::ProgramRun given_run;
  write_file("whole", "older and longer than the join");
  write_file("a", "new");
  given_run.keys.line("");
  const Outcome outcome = run_with(given_run, {"whole", {"a"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file("whole"), "new");
  EXPECT_NE(outcome.screen.find("whole: cut to the 3 bytes joined, removing 27 older bytes past them"),
            std::string::npos)
      << outcome.screen;

  testing::ProgramRun typed_run;
  write_file("whole", "older and longer than the join");
  write_file("a", "new");
  typed_run.keys.line("whole").line("a").line("").line("");
  EXPECT_EQ(typed_run.run(), 0);
  EXPECT_EQ(read_file("whole"), "newer and longer than the join");
}

// What became of an older destination's tail reads well at every count:
// one byte, none joined, a count people read as a size.
TEST(GivenReplies, TheNoteOnOlderBytesReadsWellAtEveryCount) {
  struct Case {
    std::size_t older;
    std::string source;
    bool given;
    std::string note;
  };
  const Case cases[] = {
      {2, "a", false, "whole: 1 older byte remains past the 1 byte joined"},
      {5, "", false, "whole: nothing was joined; its 5 older bytes were left as they were"},
      {1, "", false, "whole: nothing was joined; its 1 older byte was left as it was"},
      {5000, "abc", false, "whole: 4997 older bytes (5.0 kB) remain past the 3 bytes joined"},
      {2, "a", true, "whole: cut to the 1 byte joined, removing 1 older byte past it"},
      {5, "", true, "whole: nothing was joined; its 5 older bytes were removed"},
      {1'300'000, std::string(1200, 'x'), true,
       "whole: cut to the 1200 bytes (1.2 kB) joined, removing 1298800 older bytes (1.3 MB) past them"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    testing::ProgramRun run;
    write_file("whole", std::string(row.older, 'o'));
    write_file("a", row.source);
    Outcome outcome{};
    if (row.given) {
      run.keys.line("");
      outcome = run_with(run, {"whole", {"a"}});
    } else {
      run.keys.line("whole").line("a").line("").line("");
      outcome = Outcome{run.run(), run.screen_text()};
    }
    EXPECT_EQ(outcome.status, 0);
    // A note longer than a row goes on in the next.
    std::string rows;
    for (int r = 1; r <= Grid::rows; ++r) rows += run.row(r);
    EXPECT_NE(rows.find(row.note), std::string::npos) << outcome.screen;
  }
}

TEST(GivenReplies, AGivenDestinationHoldsForAPartsSetToo) {
  testing::ProgramRun run;
  write_file("x.1", "1");
  write_file("x.2", "2");
  run.keys.line("");
  EXPECT_EQ(run_with(run, {"whole", {"x.2"}}).status, 0);
  EXPECT_EQ(read_file("whole"), "12");
}

TEST(DroppedNames, AreFoundOnceATerminalsQuotingIsUndoneAtEitherPrompt) {
  struct Case {
    const char* label;
    std::string source_reply;
  };
  const Case cases[] = {
      {"single quotes and a blank", "'My Films/film one' "},
      {"backslashes", "My\\ Films/film\\ one"},
      {"double quotes", "\"My Films/film one\""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    std::filesystem::create_directory("My Films");
    write_file("My Films/film one", "the film");
    write_file("old whole", "older and longer");
    run.keys.line("'old whole' ").line(row.source_reply).line("").line("");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(read_file("old whole"), "the filmd longer");
    EXPECT_EQ(read_file("report.txt"), header_for("old whole") + "My Films/film one 8 bytes\r\n") << "named as found";
    EXPECT_FALSE(testing::file_exists("'old whole' ")) << "nothing made under the quoted name";
  }
}

}  // namespace
}  // namespace linkweft
