#include "host/linux/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace linkweft {
namespace {

struct ErrnoCase {
  int errno_value;
  int error_number;
};

// Every errno with a number of its own, and a few that fall to 51.
constexpr ErrnoCase errno_table[] = {
    {ENOENT, 76}, {ENOTDIR, 76},   {ELOOP, 76},  {EACCES, 75},     {EPERM, 75},  {EISDIR, 75}, {ETXTBSY, 75},
    {EBUSY, 75},  {EROFS, 70},     {EMFILE, 67}, {ENFILE, 67},     {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61},
    {EIO, 72},    {ENOMEDIUM, 71}, {ENXIO, 57},  {ENODEV, 57},     {ENOMEM, 7},  {EXDEV, 74},  {ENAMETOOLONG, 64},
    {EAGAIN, 51}, {EBADF, 51},     {ESPIPE, 51}, {EOPNOTSUPP, 51}, {0, 51},
};

TEST(ErrorNumberForErrno, MapsEachErrnoToItsNumber) {
  for (const ErrnoCase& row : errno_table) {
    SCOPED_TRACE(std::strerror(row.errno_value));
    EXPECT_EQ(error_number_for_errno(row.errno_value), row.error_number);
  }
}

TEST(ErrorNumberForErrno, InvalidArgumentIsNoNameErrorOutsideOpen) { EXPECT_EQ(error_number_for_errno(EINVAL), 51); }

TEST(ErrorNumberForOpenErrno, InvalidArgumentIsABadName) { EXPECT_EQ(error_number_for_open_errno(EINVAL), 64); }

TEST(ErrorNumberForOpenErrno, EveryOtherErrnoMapsAsAnywhere) {
  for (const ErrnoCase& row : errno_table) {
    SCOPED_TRACE(std::strerror(row.errno_value));
    EXPECT_EQ(error_number_for_open_errno(row.errno_value), row.error_number);
  }
}

}  // namespace
}  // namespace linkweft
