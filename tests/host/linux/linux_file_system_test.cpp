#include "host/linux/linux_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/scratch_mount.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::WorkDirectory;
using testing::write_file;

const char* mode_name(OpenMode mode) {
  return mode == OpenMode::read_write_create ? "read and write" : "create and cut";
}

std::string octal(mode_t permissions) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions));
  return text;
}

std::ptrdiff_t open_descriptor_count() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

// What reading `descriptor` from its start gives, up to 64 bytes.
std::string read_back(LinuxFileSystem& files, int descriptor) {
  std::array<char, 64> buffer{};
  const CallResult got = files.read_at(descriptor, buffer, 0);
  return got < 0 ? "failed" : std::string(buffer.data(), static_cast<std::size_t>(got));
}

// Each failure reaches the channels as the user's error number.
TEST(LinuxFileSystem, FailuresArriveAsErrorNumbers) {
  const WorkDirectory directory;
  LinuxFileSystem files;
  write_file("plain", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  struct Case {
    const char* name;
    std::string path;
    OpenMode mode;
    int error_number;
  };
  const Case cases[] = {
      {"missing directory", "missing/file", OpenMode::read_write_create, 76},
      {"a file taken for a directory", "plain/file", OpenMode::read_write_create, 76},
      {"directory opened for writing", "folder", OpenMode::read_write_create, 75},
      {"name longer than the system takes", std::string(300, 'n'), OpenMode::read_write_create, 64},
      {"an existing file only, missing", "gone", OpenMode::read_write_existing, 53},
      {"an existing file only, its directory missing", "missing/gone", OpenMode::read_write_existing, 76},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const CallResult opened = files.open(row.path, row.mode);
    ASSERT_LT(opened, 0);
    EXPECT_EQ(error_number_of(opened), row.error_number);
  }
  EXPECT_FALSE(std::filesystem::exists("gone")) << "an open of an existing file only makes none";
  const CallResult existing = files.open("plain", OpenMode::read_write_existing);
  ASSERT_GE(existing, 0);
  FileStatus status;
  EXPECT_EQ(files.status(static_cast<int>(existing), status), 0);
  EXPECT_FALSE(status.created);
  EXPECT_EQ(files.close(static_cast<int>(existing)), 0);
}

// One call says whether the spelling exists, a link counting as itself.
TEST(LinuxFileSystem, LookUpFindsTheExactSpellingOnly) {
  const WorkDirectory directory;
  LinuxFileSystem files;
  ASSERT_EQ(mkdir("Folder", 0755), 0);
  write_file("Folder/Part1.dat", "x");
  ASSERT_EQ(symlink("nowhere", "Folder/dangling"), 0);
  struct Case {
    const char* path;
    CallResult result;
  };
  const Case cases[] = {
      {"Folder/Part1.dat", 0},
      {"Folder", 0},
      {"Folder/dangling", 0},
      {"Folder/PART1.DAT", failure_of(76)},
      {"folder/Part1.dat", failure_of(76)},
      {"Folder/Part1.dat/inner", failure_of(76)},
  };
  for (const Case& row : cases) EXPECT_EQ(files.look_up(row.path), row.result) << row.path;
}

TEST(LinuxFileSystem, DeviceWithoutPositionsHasNoLength) {
  const WorkDirectory directory;
  LinuxFileSystem files;
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  const CallResult pipe = files.open("pipe", OpenMode::read_write_create);  // both ends: no wait
  ASSERT_GE(pipe, 0);
  const CallResult end = files.end_offset(static_cast<int>(pipe));
  EXPECT_EQ(error_number_of(end), 75);
  files.close(static_cast<int>(pipe));
}

TEST(LinuxFileSystem, NextDataPastTheLastDataIsTheEnd) {
  const WorkDirectory directory;
  LinuxFileSystem files;
  write_file("data", "abc");
  ASSERT_EQ(truncate("data", 1 << 20), 0);
  const CallResult file = files.open("data", OpenMode::read_write_create);
  ASSERT_GE(file, 0);
  const int descriptor = static_cast<int>(file);
  EXPECT_EQ(files.next_data(descriptor, 0), 0);
  EXPECT_EQ(files.next_data(descriptor, 512 * 1024), 1 << 20) << "only a hole follows";
  EXPECT_EQ(files.next_data(descriptor, 4 << 20), 1 << 20) << "past the end";
  files.close(descriptor);
}

// Root may write any file: the permission bits decide whether one is marked
// read-only, and a marked one is refused before anything can cut it.
TEST(LinuxFileSystem, FileWithoutWriteBitsIsRefusedWhoeverAsks) {
  struct Case {
    mode_t permissions;
    bool refused;
    bool for_root_only;  // an ordinary owner is refused by the kernel anyway
  };
  const Case cases[] = {
      {0444, true, false},  {0400, true, false},  {0000, true, false}, {0555, true, false},
      {0644, false, false}, {0600, false, false}, {0464, false, true}, {0446, false, true},
  };
  for (const Case& row : cases) {
    if (row.for_root_only && geteuid() != 0) continue;
    for (const OpenMode mode : {OpenMode::read_write_create, OpenMode::create_truncate}) {
      SCOPED_TRACE(octal(row.permissions) + ", " + mode_name(mode));
      const WorkDirectory directory;
      write_file("file", "old bytes");
      ASSERT_EQ(chmod("file", row.permissions), 0);
      LinuxFileSystem files;
      const std::ptrdiff_t descriptors_before = open_descriptor_count();
      const CallResult opened = files.open("file", mode);
      if (row.refused) {
        EXPECT_EQ(error_number_of(opened), 75);
        EXPECT_EQ(read_file("file"), "old bytes");
        EXPECT_EQ(open_descriptor_count(), descriptors_before);
      } else {
        ASSERT_GE(opened, 0);
        files.close(static_cast<int>(opened));
        EXPECT_EQ(read_file("file"), mode == OpenMode::create_truncate ? "" : "old bytes");
      }
    }
  }
}

TEST(LinuxFileSystem, NewFileWithoutWriteBitsIsCreatedAndOpen) {
  const WorkDirectory directory;
  const mode_t saved = umask(0777);
  LinuxFileSystem files;
  const CallResult created = files.open("new", OpenMode::read_write_create);
  umask(saved);
  ASSERT_GE(created, 0);
  EXPECT_EQ(files.write_at(static_cast<int>(created), std::string_view("x"), 0), 1);
  files.close(static_cast<int>(created));
}

TEST(LinuxFileSystem, WriteProtectedMediumOpensExistingFilesForReadingOnly) {
  const WorkDirectory directory;
  std::filesystem::create_directory("media");
  write_file("media/file", "medium bytes");
  write_file("media/locked", "locked bytes");
  ASSERT_EQ(chmod("media/locked", 0444), 0);
  const testing::ReadOnlyView view("media", "view");
  if (!view.mounted()) GTEST_SKIP() << view.why_not();
  LinuxFileSystem files;
  struct Case {
    const char* path;
    OpenMode mode;
    int error_number;  // 0: opened for reading only
  };
  const Case cases[] = {
      {"view/file", OpenMode::read_write_create, 0},
      {"view/locked", OpenMode::read_write_create, 0},  // the medium decides, not the bits
      {"view/missing", OpenMode::read_write_create, 70},
      {"view/missing", OpenMode::create_truncate, 70},
      {"view/file", OpenMode::create_truncate, 70},
      {"view/nodir/file", OpenMode::read_write_create, 76},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.path) + ", " + mode_name(row.mode));
    const CallResult opened = files.open(row.path, row.mode);
    if (row.error_number != 0) {
      EXPECT_EQ(error_number_of(opened), row.error_number);
      continue;
    }
    ASSERT_GE(opened, 0);
    const int descriptor = static_cast<int>(opened);
    FileStatus status;
    ASSERT_EQ(files.status(descriptor, status), 0);
    EXPECT_FALSE(status.writable);
    EXPECT_EQ(status.size, 12U);
    EXPECT_EQ(read_back(files, descriptor), read_file(row.path));
    files.close(descriptor);
  }
  EXPECT_EQ(read_file("media/file"), "medium bytes");
  EXPECT_FALSE(std::filesystem::exists("media/missing"));
}

TEST(LinuxFileSystem, StatusTellsAWritableDescriptor) {
  const WorkDirectory directory;
  LinuxFileSystem files;
  for (const OpenMode mode : {OpenMode::read_write_create, OpenMode::create_truncate}) {
    SCOPED_TRACE(mode_name(mode));
    const CallResult opened = files.open("file", mode);
    ASSERT_GE(opened, 0);
    FileStatus status;
    status.writable = false;
    ASSERT_EQ(files.status(static_cast<int>(opened), status), 0);
    EXPECT_TRUE(status.writable);
    files.close(static_cast<int>(opened));
  }
}

TEST(LinuxFileSystem, StatusTellsWhetherTheOpenCreatedTheFile) {
  const WorkDirectory directory;
  LinuxFileSystem files;
  write_file("old", "x");
  struct Case {
    const char* path;
    OpenMode mode;
    bool created;
  };
  const Case cases[] = {
      {"new", OpenMode::read_write_create, true},  {"new", OpenMode::read_write_create, false},
      {"old", OpenMode::read_write_create, false}, {"other", OpenMode::create_truncate, true},
      {"other", OpenMode::create_truncate, false}, {"old", OpenMode::create_truncate, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.path) + ", " + mode_name(row.mode));
    const CallResult opened = files.open(row.path, row.mode);
    ASSERT_GE(opened, 0);
    FileStatus status;
    ASSERT_EQ(files.status(static_cast<int>(opened), status), 0);
    EXPECT_EQ(status.created, row.created);
    files.close(static_cast<int>(opened));
  }
}

// Regular files, new or old, are flushed; a device has nothing to flush
// and nothing to write back, which is no failure.
TEST(LinuxFileSystem, FlushAndWriteBackSucceedWhereThereIsNothingToDo) {
  const WorkDirectory directory;
  LinuxFileSystem files;
  write_file("old", "x");
  for (const char* path : {"new", "old", "/dev/null"}) {
    SCOPED_TRACE(path);
    const CallResult opened = files.open(path, OpenMode::read_write_create);
    ASSERT_GE(opened, 0);
    const int descriptor = static_cast<int>(opened);
    ASSERT_EQ(files.write_at(descriptor, std::string_view("abc"), 0), 3);
    EXPECT_EQ(files.start_write_back(descriptor, 0, 3), 0);
    EXPECT_EQ(files.flush(descriptor), 0);
    EXPECT_EQ(files.close(descriptor), 0);
  }
  EXPECT_EQ(read_file("new"), "abc");
}

}  // namespace
}  // namespace linkweft
