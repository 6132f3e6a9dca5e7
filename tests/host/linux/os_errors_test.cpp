#include "host/linux/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace linkweft {
namespace {

struct ErrnoCase {
  int errno_value;
  int error_number;
  Reason reason;
};

// Every errno with a number or a reason of its own, and a few that fall to
// 51 and no reason but failing.
constexpr ErrnoCase errno_table[] = {
    {ENOENT, 76, Reason::not_found},
    {ENOTDIR, 76, Reason::not_a_directory},
    {ELOOP, 76, Reason::link_loop},
    {EACCES, 75, Reason::permission_denied},
    {EPERM, 75, Reason::permission_denied},
    {EISDIR, 75, Reason::is_a_directory},
    {ETXTBSY, 75, Reason::in_use},
    {EBUSY, 75, Reason::in_use},
    {EROFS, 70, Reason::read_only},
    {EMFILE, 67, Reason::too_many_open_files},
    {ENFILE, 67, Reason::too_many_open_files},
    {ENOSPC, 61, Reason::no_space},
    {EDQUOT, 61, Reason::quota_exceeded},
    {EFBIG, 61, Reason::too_large},
    {EIO, 72, Reason::input_output},
    {ENOMEDIUM, 71, Reason::no_medium},
    {ENXIO, 57, Reason::no_device},
    {ENODEV, 57, Reason::no_device},
    {ENOMEM, 7, Reason::out_of_memory},
    {EXDEV, 74, Reason::other_device},
    {ENAMETOOLONG, 64, Reason::name_too_long},
    {EINVAL, 51, Reason::invalid_argument},
    {ESPIPE, 51, Reason::no_length},
    {EOPNOTSUPP, 51, Reason::not_supported},
    {EAGAIN, 51, Reason::other},
    {EBADF, 51, Reason::other},
    {0, 51, Reason::other},
};

TEST(ErrorNumberForErrno, MapsEachErrnoToItsNumberAndReason) {
  for (const ErrnoCase& row : errno_table) {
    SCOPED_TRACE(std::strerror(row.errno_value));
    EXPECT_EQ(error_number_for_errno(row.errno_value), row.error_number);
    EXPECT_EQ(reason_for_errno(row.errno_value), row.reason);
  }
}

}  // namespace
}  // namespace linkweft
