// Completions and pattern matches looked for on the real disk, in a
// directory of the test's own.

#include "files/name_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "host/linux/linux_file_system.h"
#include "support/fault_file_system.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FileCall;
using testing::write_file;

using Names = std::vector<std::string>;

class NameSearch : public ::testing::Test {
 protected:
  NameSearch() {
    for (const char* name : {"film.mkv.002", "film.mkv.010", "film.mkv.001", "report.txt", "Notes.TXT", ".hidden.1",
                             "sub/x.1", "sub/x.2", "sub/deep/y", "Mixed/Part1", "Mixed/part2"}) {
      make(name);
    }
    fs::create_directory("film.mkv.dir");
  }

  static void make(const fs::path& path) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    write_file(path.string(), "bytes");
  }

  FileIdentity identity_of(const std::string& path) {
    FileStatus status;
    EXPECT_EQ(disk.entry_status(path, status), 0) << path;
    return status.identity;
  }

  testing::WorkDirectory directory;
  LinuxFileSystem disk;
};

TEST_F(NameSearch, CompletesAsTheNameRuleFindsFiles) {
  struct CompleteCase {
    const char* typed;
    Names names;
    const char* common;
  };
  const CompleteCase cases[] = {
      {"rep", {"report.txt"}, "report.txt"},
      {"film", {"film.mkv.001", "film.mkv.002", "film.mkv.010", "film.mkv.dir/"}, "film.mkv."},
      {"film.mkv.0", {"film.mkv.001", "film.mkv.002", "film.mkv.010"}, "film.mkv.0"},
      {"film.mkv.d", {"film.mkv.dir/"}, "film.mkv.dir/"},
      {"s", {"sub/"}, "sub/"},
      {"sub/", {"sub/deep/", "sub/x.1", "sub/x.2"}, "sub/"},
      {"sub/x", {"sub/x.1", "sub/x.2"}, "sub/x."},
      {"sub/d", {"sub/deep/"}, "sub/deep/"},
      // Case: as spelt when anything is, else ignoring it, in the entries'
      // own spelling; the directory as typed.
      {"no", {"Notes.TXT"}, "Notes.TXT"},
      {"FILM.MKV.00", {"film.mkv.001", "film.mkv.002"}, "film.mkv.00"},
      {"MIXED/p", {"MIXED/part2"}, "MIXED/part2"},
      {"MIXED/P", {"MIXED/Part1"}, "MIXED/Part1"},
      {"mixed/PART", {"mixed/Part1", "mixed/part2"}, "mixed/Part"},
      // A leading dot only when asked for.
      {".h", {".hidden.1"}, ".hidden.1"},
      {"zz", {}, ""},
      {"nowhere/x", {}, ""},
  };
  for (const CompleteCase& c : cases) {
    const NameChoices choices = complete_name(disk, c.typed);
    EXPECT_EQ(choices.names, c.names) << c.typed;
    EXPECT_EQ(choices.common, c.common) << c.typed;
  }
  const Names everything = complete_name(disk, "").names;
  EXPECT_EQ(everything, (Names{"film.mkv.001", "film.mkv.002", "film.mkv.010", "film.mkv.dir/", "Mixed/", "Notes.TXT",
                               "report.txt", "sub/"}));
}

TEST_F(NameSearch, ADirectoryThatCannotBeListedCompletesNothing) {
  FaultFileSystem files(disk);
  files.fail_call(FileCall::list_directory, error::access_denied);
  EXPECT_EQ(complete_name(files, "film").names, Names{});
}

TEST_F(NameSearch, APatternIsOneWithWildcardsThatNamesNoEntryAsSpelt) {
  make("odd*.bin");
  struct PatternCase {
    const char* name;
    bool pattern;
  };
  const PatternCase cases[] = {
      {"film.mkv.0*", true},   {"sub/x.?", true},      {"nowhere/x.*", true}, {"film.mkv.001", false},
      {"odd*.bin", false},     {"ODD*.BIN", true},     {"sub*/x.1", false},   {"NULL:*", false},
      {"sub/../film.*", true}, {"film.mkv.00?", true},
  };
  for (const PatternCase& c : cases) EXPECT_EQ(is_pattern(disk, c.name), c.pattern) << c.name;
}

TEST_F(NameSearch, APatternMatchesTheRegularFilesOfItsDirectoryInNaturalOrder) {
  for (int part = 1; part <= 12; ++part) make("parts/x." + std::to_string(part));
  fs::create_directory("parts/x.dir");
  ASSERT_EQ(::mkfifo("parts/x.fifo", 0600), 0);
  fs::create_symlink("x.1", "parts/x.link");
  fs::create_symlink("gone", "parts/x.dangling");
  fs::create_directory_symlink("x.dir", "parts/x.dirlink");
  make("parts/X.upper");
  struct MatchCase {
    const char* pattern;
    Names names;
  };
  Names all;
  for (int part = 1; part <= 12; ++part) all.push_back("parts/x." + std::to_string(part));
  Names every_file = all;
  every_file.push_back("parts/x.link");
  every_file.push_back("parts/X.upper");
  const MatchCase cases[] = {
      {"parts/x.?", Names(all.begin(), all.begin() + 9)},
      {"parts/x.??", {"parts/x.10", "parts/x.11", "parts/x.12"}},
      {"parts/x.*", every_file},
      {"PARTS/x.1?", {"PARTS/x.10", "PARTS/x.11", "PARTS/x.12"}},
      // The case rule holds for each name: one spelt as the pattern is
      // does not keep the others out.
      {"parts/X.*", every_file},
      {"parts/X.1*", {"parts/x.1", "parts/x.10", "parts/x.11", "parts/x.12"}},
      {"sub/x.*", {"sub/x.1", "sub/x.2"}},
      {"film.mkv.*", {"film.mkv.001", "film.mkv.002", "film.mkv.010"}},
  };
  for (const MatchCase& c : cases) {
    const PatternMatch match = match_pattern(disk, c.pattern, {});
    EXPECT_EQ(match.names, c.names) << c.pattern;
    EXPECT_EQ(match.error_number, 0) << c.pattern;
  }
}

TEST_F(NameSearch, TheFilesTheRunHasOpenAreLeftOut) {
  fs::create_hard_link("film.mkv.002", "other-name");
  const std::vector<FileIdentity> open = {identity_of("film.mkv.002"), identity_of("report.txt")};
  EXPECT_EQ(match_pattern(disk, "film.mkv.*", open).names, (Names{"film.mkv.001", "film.mkv.010"}));
  EXPECT_EQ(match_pattern(disk, "*.txt", open).names, Names{"Notes.TXT"})
      << "report.txt left out, the case is ignored among the rest";
  EXPECT_EQ(match_pattern(disk, "*.TXT", open).names, Names{"Notes.TXT"});
  EXPECT_EQ(match_pattern(disk, "other*", open).names, Names{}) << "the same file under another name";
}

TEST_F(NameSearch, NamesAChannelWouldNotOpenAsTheyAreAreLeftOut) {
  make("NULL:x");
  make("lpt1:y");
  make(std::string(250, 'n') + ".bin");
  make("sub/" + std::string(252, 'm'));
  EXPECT_EQ(match_pattern(disk, "*:*", {}).names, Names{}) << "device names";
  EXPECT_EQ(match_pattern(disk, "n*.bin", {}).names, Names{std::string(250, 'n') + ".bin"});
  EXPECT_EQ(match_pattern(disk, "sub/m*", {}).names, Names{}) << "256 characters with the directory";
}

TEST_F(NameSearch, NoMatchIsFileNotFoundAndAFailedListingItsOwnNumber) {
  EXPECT_EQ(match_pattern(disk, "zz*", {}).error_number, error::file_not_found);
  EXPECT_EQ(match_pattern(disk, "film.mkv.d*", {}).error_number, error::file_not_found) << "a directory only";
  EXPECT_EQ(match_pattern(disk, "*", {}).error_number, 0);
  EXPECT_EQ(match_pattern(disk, "nowhere/x.*", {}).error_number, error::path_not_found);
  FaultFileSystem files(disk);
  files.fail_call(FileCall::list_directory, error::media_error);
  const PatternMatch match = match_pattern(files, "film.*", {});
  EXPECT_EQ(match.names, Names{});
  EXPECT_EQ(match.error_number, error::media_error);
}

}  // namespace
}  // namespace linkweft
