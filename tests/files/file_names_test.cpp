#include "files/file_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "host/linux/linux_file_system.h"
#include "support/fault_file_system.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

namespace fs = std::filesystem;

// Makes an empty file at `path`, with the directories above it.
void make_file(const fs::path& path) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream{path};
}

int error_from_cut(std::string_view typed) {
  try {
    cut_file_name(typed);
  } catch (const FatalError& failure) {
    return failure.error_number;
  }
  return 0;
}

struct CutCase {
  const char* label;
  std::string typed;
  std::string cut;
};

TEST(CutFileName, KeepsAtMost255BytesUpToAZeroByte) {
  const std::string longest(255, 'n');
  const std::vector<CutCase> cases = {
      {"short", "report.txt", "report.txt"},
      {"blanks kept", "  my file .txt ", "  my file .txt "},
      {"exactly 255", longest, longest},
      {"256 loses the last", longest + "Z", longest},
      {"far longer", longest + std::string(300, 'x'), longest},
      {"zero byte ends it", std::string("ab\0cd", 5), "ab"},
      {"zero byte past 255 is cut anyway", longest + std::string("\0", 1), longest},
  };
  for (const CutCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(cut_file_name(row.typed), row.cut);
  }
}

TEST(CutFileName, EmptyNameRaises64) { EXPECT_EQ(error_from_cut(""), 64); }

TEST(Capitalised, TurnsOnlyLettersAToZIntoCapitals) {
  const std::vector<CutCase> cases = {
      {"lower", "report.txt", "REPORT.TXT"},
      {"mixed", "MiXeD.Dat", "MIXED.DAT"},
      {"neighbours of the letters stay", "@[`{az~", "@[`{AZ~"},
      {"bytes above 7Fh stay", "\xe4\xf6x", "\xe4\xf6X"},
      {"blanks and digits stay", " a 1 b ", " A 1 B "},
  };
  for (const CutCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(capitalised(row.typed), row.cut);
  }
}

struct DeviceCase {
  std::string name;
  DeviceName device;
};

TEST(DeviceNamed, RecognisesTheFirstFiveBytesOfEightNames) {
  const std::vector<DeviceCase> cases = {
      {"NULL:", DeviceName::null},
      {"null:", DeviceName::null},
      {"NuLl:rest of it", DeviceName::null},
      {"KYBD:", DeviceName::unavailable},
      {"SCRN:", DeviceName::unavailable},
      {"LPT1:", DeviceName::unavailable},
      {"lpt2:", DeviceName::unavailable},
      {"LPT3:", DeviceName::unavailable},
      {"COM1:9600,N,8,1", DeviceName::unavailable},
      {"com2:", DeviceName::unavailable},
      {"NULL", DeviceName::none},
      {"NUL", DeviceName::none},
      {"NULL.TXT", DeviceName::none},
      {" NULL:", DeviceName::none},
      {"LPT4:", DeviceName::none},
      {"COM3:", DeviceName::none},
      {"KYBD", DeviceName::none},
      {"", DeviceName::none},
  };
  for (const DeviceCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(device_named(row.name), row.device);
  }
}

struct ResolveCase {
  const char* label;
  std::vector<std::string> existing;  // files made first
  std::string typed;
  std::string resolved;
  // What it costs: look_up calls and directory listings.
  int lookups;
  int listings;
};

// A name that exists as typed is one lookup; a listing is made only where a
// spelling is missing.
TEST(ResolveNameCase, TakesTheExactSpellingThenAnyCaseElseAsTyped) {
  // clang-format off
  const std::vector<ResolveCase> cases = {
      {"missing file: as typed", {}, "part1.dat", "part1.dat", 1, 1},
      {"missing file typed in capitals", {}, "PART1.DAT", "PART1.DAT", 1, 1},
      {"missing file typed mixed", {}, "Joined.Bin", "Joined.Bin", 1, 1},
      {"lower case typed for lower case", {"part1.dat"}, "part1.dat", "part1.dat", 1, 0},
      {"capitals typed for lower case", {"part1.dat"}, "PART1.DAT", "part1.dat", 1, 1},
      {"mixed typed for lower case", {"part1.dat"}, "Part1.Dat", "part1.dat", 1, 1},
      {"lower typed for mixed", {"Report.TXT"}, "report.txt", "Report.TXT", 1, 1},
      {"lower typed for capitals", {"report.txt"}, "report.txt", "report.txt", 1, 0},
      {"exact spelling among twins", {"DATA", "data", "Data"}, "data", "data", 1, 0},
      {"exact capitals among twins", {"DATA", "data", "Data"}, "DATA", "DATA", 1, 0},
      {"exact mixed among twins", {"DATA", "data", "Data"}, "Data", "Data", 1, 0},
      {"capitals win when none is exact", {"PART1.DAT", "part1.dat", "Part1.dat"}, "pArt1.dat", "PART1.DAT", 1, 1},
      {"else the first in byte order", {"pART1.DAT", "Part1.dat", "parT1.dat"}, "part1.dat", "Part1.dat", 1, 1},
      {"other names are no match", {"part1.dat2", "part1.da"}, "part1.dat", "part1.dat", 1, 1},
      {"only a to z fold", {"\xe4x"}, "\xc4x", "\xc4x", 1, 1},
      {"exact path through directories", {"Data/Sub/file.bin"}, "Data/Sub/file.bin", "Data/Sub/file.bin", 1, 0},
      {"exact directories, file in another case", {"Data/Sub/file.bin"}, "Data/Sub/FILE.BIN", "Data/Sub/file.bin", 3, 1},
      {"each directory in turn", {"Data/Sub/file.bin"}, "data/sub/FILE.BIN", "Data/Sub/file.bin", 4, 3},
      {"new file in an existing directory", {"data/old.bin"}, "DATA/new.bin", "data/new.bin", 3, 2},
      {"missing directory: as typed throughout", {}, "noDir/file.bin", "noDir/file.bin", 2, 2},
      {"a file is no directory", {"plain"}, "plain/inner", "plain/inner", 2, 1},
      {"dot, dot-dot and empty components stand", {"sub/a.txt"}, "./sub//../sub/a.txt", "./sub//../sub/a.txt", 1, 0},
      {"trailing slash", {"sub/a.txt"}, "SUB/", "sub/", 2, 1},
      {"blanks are part of the name", {"my file"}, "MY FILE", "my file", 1, 1},
  };
  // clang-format on
  for (const ResolveCase& row : cases) {
    SCOPED_TRACE(row.label);
    const testing::WorkDirectory directory;
    for (const std::string& name : row.existing) make_file(name);
    LinuxFileSystem disk;
    testing::FaultFileSystem counted(disk);
    EXPECT_EQ(resolve_name_case(counted, row.typed), row.resolved);
    EXPECT_EQ(counted.calls_made(testing::FileCall::look_up), row.lookups);
    EXPECT_EQ(counted.calls_made(testing::FileCall::list_directory), row.listings);
  }
}

// A symbolic link is an entry of its own, wherever it leads.
TEST(ResolveNameCase, DanglingLinkIsFoundAsTyped) {
  const testing::WorkDirectory directory;
  fs::create_symlink("nowhere", "Link");
  LinuxFileSystem disk;
  testing::FaultFileSystem counted(disk);
  EXPECT_EQ(resolve_name_case(counted, "Link"), "Link");
  EXPECT_EQ(resolve_name_case(counted, "LINK"), "Link");
  EXPECT_EQ(counted.calls_made(testing::FileCall::list_directory), 1);
}

TEST(ResolveNameCase, AbsoluteNamesStartAtTheRoot) {
  const testing::WorkDirectory directory;
  make_file("part1.dat");
  LinuxFileSystem disk;
  // The temporary directory's own mixed-case spelling is found component by
  // component from "/".
  const std::string& where = directory.path();
  EXPECT_EQ(resolve_name_case(disk, where + "/PART1.DAT"), where + "/part1.dat");
  EXPECT_EQ(resolve_name_case(disk, capitalised(where) + "/new"), where + "/new");
  EXPECT_EQ(resolve_name_case(disk, "/"), "/");
}

TEST(ResolveNameCase, DirectoryThatCannotBeListedLeavesTheNameAsTyped) {
  const testing::WorkDirectory directory;
  make_file("data/part1.dat");
  LinuxFileSystem disk;
  testing::FaultFileSystem files(disk);
  files.fail_call(testing::FileCall::list_directory, error::access_denied);
  EXPECT_EQ(resolve_name_case(files, "data/Part1.dat"), "data/Part1.dat");
  EXPECT_EQ(files.calls_made(testing::FileCall::list_directory), 1);
}

}  // namespace
}  // namespace linkweft
