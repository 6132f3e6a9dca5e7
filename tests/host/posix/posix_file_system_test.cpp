/*
 * Runs PosixFileSystem against real files, a directory and a FIFO, each test making its own
 * WorkDirectory before it uses relative names, and checks the CallResult that comes back, which is
 * a descriptor or an offset when not negative and otherwise a failure that error_number_of turns
 * into a number.
 */
#include "host/posix/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::WorkDirectory;
using testing::write_file;

// Each failure reaches the channels as the user's error number.
TEST(PosixFileSystem, FailuresArriveAsErrorNumbers) {
  const WorkDirectory directory;
  PosixFileSystem files;
  write_file("plain", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  struct Case {
    const char* name;
    std::string path;
    OpenMode mode;
    int error_number;
  };
  // A missing directory and a plain file used as one are different errors to the system, yet both
  // rows expect 76. The 300-byte name is longer than the 255 bytes common file systems allow for
  // one name.
  const Case cases[] = {
      {"missing directory", "missing/file", OpenMode::read_write_create, 76},
      {"a file taken for a directory", "plain/file", OpenMode::read_write_create, 76},
      {"directory opened for writing", "folder", OpenMode::read_write_create, 75},
      {"name longer than the system takes", std::string(300, 'n'), OpenMode::read_write_create, 64},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const CallResult opened = files.open(row.path, row.mode);
    ASSERT_LT(opened, 0);
    EXPECT_EQ(error_number_of(opened), row.error_number);
  }
}

TEST(PosixFileSystem, DeviceWithoutPositionsHasNoLength) {
  const WorkDirectory directory;
  PosixFileSystem files;
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  const CallResult pipe = files.open("pipe", OpenMode::read_write_create);  // both ends: no wait
  ASSERT_GE(pipe, 0);
  const CallResult end = files.end_offset(static_cast<int>(pipe));
  EXPECT_EQ(error_number_of(end), 75);
  files.close(static_cast<int>(pipe));
}

TEST(PosixFileSystem, NextDataPastTheLastDataIsTheEnd) {
  const WorkDirectory directory;
  PosixFileSystem files;
  write_file("data", "abc");
  // Growing the file leaves a hole behind its three bytes. The size becomes 1048576, so offset
  // 524288 lies in the hole and 4194304 lies past the end.
  ASSERT_EQ(truncate("data", 1 << 20), 0);
  const CallResult file = files.open("data", OpenMode::read_write_create);
  ASSERT_GE(file, 0);
  const int descriptor = static_cast<int>(file);
  EXPECT_EQ(files.next_data(descriptor, 0), 0);
  EXPECT_EQ(files.next_data(descriptor, 512 * 1024), 1 << 20) << "only a hole follows";
  EXPECT_EQ(files.next_data(descriptor, 4 << 20), 1 << 20) << "past the end";
  files.close(descriptor);
}

}  // namespace
}  // namespace linkweft
