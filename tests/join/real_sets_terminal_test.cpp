// Sets as users have them, on the real binary from a script: parts made by
// Debian's split, numbered files that are no split, a shell's expansion of
// a set's pattern as the arguments, names with commas and quotes, a script
// that removes the parts once the join is complete, and a retry after a
// refusal. The makers and checkers of the sets (split, sha256sum, 7z) are
// Debian's own, independent of the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/plain_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::file_exists;
using testing::pattern;
using testing::read_file;
using testing::write_file;

std::string header_for(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

// Runs a shell command of the test's own making; fails the test when it fails.
void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

testing::PlainRun run_with(const std::vector<std::string>& arguments, const std::string& input = "") {
  testing::PlainRunOptions options;
  options.arguments = arguments;
  options.input = input;
  return testing::run_plainly(options);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct UsersCase {
  const char* label;
  std::string make;  // the shell commands that make the files
  std::vector<std::string> arguments;
  int status;
  std::optional<std::string> joined_into;  // and what it then holds
  std::string joined;
  std::string said;  // on standard output (the transcript) or standard error
  std::vector<std::string> never_made;
};

TEST(SetsAsUsersHaveThem, EachEndsAsItsRuleSaysWithItsStatusAndWords) {
  const std::string big = pattern(400);
  const UsersCase cases[] = {
      {"split's own names, one part standing for the set",
       "split -b 100 big && rm big",
       {"xaa"},
       0,
       "x",
       big,
       "DONE!",
       {}},
      {"split's names with a part missing",
       "split -b 100 big && rm big xac",
       {"xaa"},
       53,
       std::nullopt,
       "",
       "linkweft: xac: a part of the set is missing (error 53)",
       {"x", "xac"}},
      {"split -d counting from 000",
       "split -d -a3 -b 100 big small. && rm big",
       {"small.001"},
       0,
       "small",
       big,
       "DONE!",
       {}},
      {"a shell's expansion of the set's pattern, its checksum beside",
       "split -d -a3 --numeric-suffixes=1 -b 100 big film.mkv. && sha256sum big | sed 's/big$/film.mkv/' > "
       "film.mkv.sha256 && printf 'notes' > film.mkv.nfo && rm big",
       {"film.mkv.001", "film.mkv.002", "film.mkv.003", "film.mkv.004", "film.mkv.nfo", "film.mkv.sha256"},
       0,
       "film.mkv",
       big,
       "film.mkv.sha256: OK\nleft out beside the set: film.mkv.nfo, film.mkv.sha256",
       {}},
      {"rotated logs are no split: the gap is no fault",
       "printf 'one\\n' > app.log.1 && printf 'second\\n' > app.log.2 && printf 'x\\n' > app.log.3 && "
       "printf 'fifth!!\\n' > app.log.5 && rm big",
       {"-o", "all.log", "app.log.*"},
       0,
       "all.log",
       "one\nsecond\nx\nfifth!!\n",
       "DONE!",
       {"app.log.4"}},
      {"commas and quotes are the name's own",
       "printf 'data' > 'a,b\"c' && rm big",
       {"-o", "out", "a,b\"c"},
       0,
       "out",
       "data",
       "DONE!",
       {"a,b"}},
  };
  for (const UsersCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::WorkDirectory directory;
    write_file("big", big);
    shell(row.make);
    const testing::PlainRun run = run_with(row.arguments);
    EXPECT_EQ(run.exit_code, row.status) << run.errors;
    EXPECT_TRUE(has(run.output, row.said) || has(run.errors, row.said)) << run.output << run.errors;
    if (row.joined_into) {
      EXPECT_EQ(read_file(*row.joined_into), row.joined);
    }
    for (const std::string& name : row.never_made) EXPECT_FALSE(file_exists(name)) << name;
  }
}

// A volume set 7z writes (x.7z.001 ...): one part given joins them all into
// the archive 7z itself then finds whole.
TEST(SetsAsUsersHaveThem, SevenZipsVolumesJoinIntoAnArchiveItsOwnToolFindsWhole) {
  ASSERT_EQ(std::system("command -v 7z >/dev/null"), 0)
      << "7z is not installed: packaging/prerequisites tests installs it";
  testing::WorkDirectory directory;
  std::filesystem::create_directory("content");
  write_file("content/data", pattern(300'000, 3));
  shell("7z a -mx0 -v100k x.7z content >/dev/null && rm -r content");
  const testing::PlainRun run = run_with({"x.7z.001"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(std::system("7z t x.7z >/dev/null"), 0) << "7z finds the joined archive whole";
}

// The README's own script: the parts are removed only when the whole is
// exactly them.
TEST(SetsAsUsersHaveThem, AScriptRemovesThePartsOnlyWhenTheDestinationIsExactlyThem) {
  testing::WorkDirectory directory;
  write_file("whole", std::string(5000, 'o'));
  write_file("part1", "first ");
  const std::string script = "'" LINKWEFT_BINARY "' -o whole part1 part2 </dev/null >/dev/null 2>errors && rm part1";
  EXPECT_NE(std::system(script.c_str()), 0);
  EXPECT_TRUE(file_exists("part1")) << "not removed: the join failed";
  EXPECT_FALSE(file_exists("part2")) << "a source named is never made";
  EXPECT_EQ(read_file("whole"), std::string(5000, 'o')) << "not a byte written";
  EXPECT_EQ(read_file("errors"),
            "linkweft: part2: no such file; a source named on the command line is never made "
            "(error 53)\n");
  EXPECT_EQ(read_file("report.txt"), header_for("whole") + "part2");

  write_file("part2", "second");
  const testing::PlainRun run = run_with({"-o", "whole", "part1", "part2"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(read_file("whole"), "first second") << "cut to the join";
  EXPECT_TRUE(has(run.output, "whole: cut to the 12 bytes joined, removing 4988 older bytes (5.0 kB) past them"))
      << run.output;
}

TEST(SetsAsUsersHaveThem, ARetryAfterARefusedSetFindsNoDestinationInTheWay) {
  testing::WorkDirectory directory;
  write_file("film.mkv.001", "one ");
  write_file("film.mkv.003", "ten");
  testing::PlainRun run = run_with({"film.mkv.001"});
  EXPECT_EQ(run.exit_code, 53) << run.errors;
  EXPECT_FALSE(file_exists("film.mkv")) << "the empty destination it made is gone";
  EXPECT_EQ(read_file("report.txt"), header_for("film.mkv") + "film.mkv.002") << "kept as the record";

  write_file("film.mkv.002", "two ");
  run = run_with({"film.mkv.001"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(read_file("film.mkv"), "one two ten");
}

TEST(SetsAsUsersHaveThem, WhereTheSetsNameIsTakenAScriptIsToldToNameTheDestination) {
  testing::WorkDirectory directory;
  write_file("film.mkv", "someone's own");
  write_file("film.mkv.001", "one ");
  write_file("film.mkv.002", "two ");
  const testing::PlainRun run = run_with({"film.mkv.001"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "") << "nothing drawn";
  EXPECT_EQ(run.errors,
            "linkweft: film.mkv is there already: name the destination with -o (linkweft -o DESTINATION "
            "film.mkv.001)\n");
  EXPECT_FALSE(file_exists("report.txt")) << "nothing made";
  EXPECT_EQ(read_file("film.mkv"), "someone's own");
}

TEST(SetsAsUsersHaveThem, ANameNoReplyCouldGiveIsRefusedBeforeAnythingIsDrawnOrMade) {
  testing::WorkDirectory directory;
  const testing::PlainRun run = run_with({"-o", "out",
                                          "x.\xB0"
                                          "2"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "linkweft: a name holds bytes that are not UTF-8 text; usage: linkweft [-o DESTINATION] [SOURCE ...]\n");
  EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

}  // namespace
}  // namespace linkweft
