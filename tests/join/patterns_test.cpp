// A source reply that is a pattern, in-process: every part it matches is
// joined and reported exactly as if its name had been typed, and a pattern
// that matches nothing ends the run as a source that cannot be opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::FileCall;
using testing::names_here;
using testing::numbered_names;
using testing::pattern;
using testing::read_file;
using testing::write_file;

const std::string header = "NAME OF DESTINATION FILE:whole\r\nFILES APPENDED:\r\n";

// Parts of different sizes, written in no order the directory keeps.
void make_parts(const std::vector<std::string>& names) {
  for (std::size_t i = names.size(); i-- > 0;) {
    write_file(names[i], pattern(100 + 37 * i, static_cast<unsigned>(i)));
  }
}

struct Outcome {
  int status;
  std::string destination;
  std::string report;
  std::string screen;
};

// One run in a directory of its own with `parts`, `replies` after the
// destination "whole", then the empty name and the last reply.
Outcome join_in_fresh_directory(const std::vector<std::string>& parts, const std::vector<std::string>& replies) {
  testing::ProgramRun run;
  make_parts(parts);
  run.keys.line("whole");
  for (const std::string& reply : replies) run.keys.line(reply);
  run.keys.line("").line("");
  const int status = run.run();
  return Outcome{status, read_file("whole"), read_file("report.txt"), run.screen_text()};
}

struct PatternCase {
  const char* label;
  std::vector<std::string> parts;
  std::string pattern;
};

// Every part in natural order, each its own report line, as if typed.
TEST(PatternJoin, GivesTheBytesAndTheReportOfEveryNameTyped) {
  const PatternCase cases[] = {
      {"x.1 to x.12", numbered_names("x.", 12, 0), "x.*"},
      {"x.001 to x.012", numbered_names("x.", 12, 3), "x.0*"},
      {"film.mkv.001 to .047", numbered_names("film.mkv.", 47, 3), "film.mkv.0*"},
      {"letters", {"tar.part-aa", "tar.part-ab", "tar.part-ac", "tar.part-ad"}, "tar.part-??"},
      {"in another case", {"PART1", "PART2", "PART3"}, "part*"},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome typed = join_in_fresh_directory(c.parts, c.parts);
    const Outcome matched = join_in_fresh_directory(c.parts, {c.pattern});
    ASSERT_EQ(typed.status, 0);
    EXPECT_EQ(matched.status, 0);
    EXPECT_TRUE(matched.destination == typed.destination) << "the same bytes";
    EXPECT_EQ(matched.report, typed.report);
    std::string concatenated;
    std::string lines = header;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      concatenated += pattern(100 + 37 * i, static_cast<unsigned>(i));
      lines += c.parts[i] + " " + std::to_string(100 + 37 * i) + " bytes\r\n";
    }
    EXPECT_TRUE(matched.destination == concatenated) << "the parts in order";
    EXPECT_EQ(matched.report, lines);
    EXPECT_NE(matched.screen.find(c.pattern + "\n"), std::string::npos) << "the pattern as typed:\n" << matched.screen;
  }
}

// The destination and report.txt may fit the pattern; directories and
// hidden files may lie in its reach.
TEST(PatternJoin, TakesNeitherTheRunsOwnFilesNorDirectoriesNorHiddenFiles) {
  testing::ProgramRun run;
  make_parts({"a.part", "b.part"});
  write_file("whole.part", "the destination's old bytes");
  write_file(".c.part", "hidden");
  std::filesystem::create_directory("d.part");
  write_file("report.txt", "an old report");
  run.keys.line("whole.part").line("*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("whole.part"), pattern(100, 0) + pattern(137, 1));
  EXPECT_EQ(read_file("report.txt"),
            "NAME OF DESTINATION FILE:whole.part\r\nFILES APPENDED:\r\na.part 100 bytes\r\nb.part 137 bytes\r\n");
}

// Reading is all a part needs: one marked read-only is joined, and left so.
TEST(PatternJoin, APartMarkedReadOnlyIsJoined) {
  namespace fs = std::filesystem;
  testing::ProgramRun run;
  make_parts({"x.1", "x.2", "x.3"});
  fs::permissions("x.2", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  run.keys.line("whole").line("x.*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("whole"), pattern(100, 0) + pattern(137, 1) + pattern(174, 2));
  EXPECT_EQ(fs::status("x.2").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(read_file("x.2"), pattern(137, 1));
}

struct FailureCase {
  const char* label;
  std::string pattern;
  int error_number;
};

// As a source that cannot be opened: the report ends with the reply, the
// error line names the source's opening, and nothing is created.
TEST(PatternJoin, MatchingNothingEndsTheRunAtTheSourcesOpening) {
  const FailureCase cases[] = {
      {"no such part", "x.*", error::file_not_found},
      {"only a directory", "dir*", error::file_not_found},
      {"no such directory", "nowhere/x.*", error::path_not_found},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ProgramRun run;
    std::filesystem::create_directory("dir.1");
    run.keys.line("whole").line(c.pattern).line("").line("");
    EXPECT_EQ(run.run(), c.error_number);
    EXPECT_EQ(read_file("report.txt"), header + c.pattern);
    EXPECT_EQ(names_here(), (std::set<std::string>{"dir.1", "report.txt", "whole"}));
    const std::string error_line = "Error " + std::to_string(c.error_number) + "  at pgm-ctr: 311\n";
    EXPECT_NE(run.screen_text().find(error_line), std::string::npos) << run.screen_text();
  }
}

// Each part is opened as if typed: one that fails ends the run with its
// own name last in the report.
TEST(PatternJoin, APartThatFailsToOpenEndsTheReportWithItsName) {
  testing::ProgramRun run;
  make_parts({"x.1", "x.2", "x.3"});
  // The destination, the report, x.1, then x.2.
  run.files.fail_call(FileCall::open, error::too_many_files, 4);
  run.keys.line("whole").line("x.?").line("").line("");
  EXPECT_EQ(run.run(), error::too_many_files);
  EXPECT_EQ(read_file("report.txt"), header + "x.1 100 bytes\r\nx.2");
  EXPECT_EQ(read_file("whole"), pattern(100, 0));
  EXPECT_NE(run.screen_text().find("Error 67  at pgm-ctr: 311\n"), std::string::npos) << run.screen_text();
}

// Sets the pending break as the nth open is made, as a Ctrl+C pressed
// during a copy would.
class BreakAtOpen : public testing::FaultFileSystem {
 public:
  BreakAtOpen(FileSystem& real, int nth) : FaultFileSystem(real), nth_(nth) {}
  CallResult open(const std::string& path, OpenMode mode) override {
    if (calls_made(FileCall::open) + 1 == nth_) set_pending_break();
    return FaultFileSystem::open(path, mode);
  }

 private:
  int nth_;
};

// Each part would have had a question of its own, where a break is taken.
TEST(PatternJoin, ABreakDuringAPartIsTakenBeforeTheNext) {
  testing::ProgramRun run;
  make_parts({"x.1", "x.2", "x.3"});
  BreakAtOpen files(run.real_files, 4);  // as x.2 opens
  run.keys.line("whole").line("x.?").line("").line("");
  EXPECT_EQ(run_program(run.host_with(run.keys, files)), 130);
  clear_pending_break();
  EXPECT_EQ(read_file("report.txt"), header + "x.1 100 bytes\r\nx.2 137 bytes\r\n");
  EXPECT_EQ(read_file("whole"), pattern(100, 0) + pattern(137, 1));
}

// A name spelt with a wildcard that exists is that file.
TEST(PatternJoin, AnExistingNameWithAWildcardIsThatFile) {
  testing::ProgramRun run;
  make_parts({"x.1", "x.2"});
  try {
    write_file("x.*", "literal");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "this host's file names cannot hold a wildcard";
  }
  run.keys.line("whole").line("x.*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("whole"), "literal");
  EXPECT_EQ(read_file("report.txt"), header + "x.* 7 bytes\r\n");
}

}  // namespace
}  // namespace linkweft
