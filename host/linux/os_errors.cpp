#include "host/linux/os_errors.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "frame/fatal_error.h"

namespace linkweft {

namespace {

struct ErrnoRow {
  int errno_value;
  int error_number;
  Reason reason;
};

constexpr ErrnoRow errno_rows[] = {
    {ENOENT, error::path_not_found, Reason::not_found},
    {ENOTDIR, error::path_not_found, Reason::not_a_directory},
    {ELOOP, error::path_not_found, Reason::link_loop},
    {EACCES, error::access_denied, Reason::permission_denied},
    {EPERM, error::access_denied, Reason::permission_denied},
    {EISDIR, error::access_denied, Reason::is_a_directory},
    {ETXTBSY, error::access_denied, Reason::in_use},
    {EBUSY, error::access_denied, Reason::in_use},
    {EROFS, error::write_protected, Reason::read_only},
    {EMFILE, error::too_many_files, Reason::too_many_open_files},
    {ENFILE, error::too_many_files, Reason::too_many_open_files},
    {ENOSPC, error::disk_full, Reason::no_space},
    {EDQUOT, error::disk_full, Reason::quota_exceeded},
    {EFBIG, error::disk_full, Reason::too_large},
    {EIO, error::media_error, Reason::input_output},
    {ENOMEDIUM, error::drive_not_ready, Reason::no_medium},
    {ENXIO, error::device_failure, Reason::no_device},
    {ENODEV, error::device_failure, Reason::no_device},
    {ENOMEM, error::out_of_memory, Reason::out_of_memory},
    {EXDEV, error::not_same_device, Reason::other_device},
    {ENAMETOOLONG, error::bad_file_name, Reason::name_too_long},
    {EINVAL, error::other_failure, Reason::invalid_argument},
    {ESPIPE, error::other_failure, Reason::no_length},
    {EOPNOTSUPP, error::other_failure, Reason::not_supported},
};

const ErrnoRow* row_of(int errno_value) {
  const ErrnoRow* const row =
      std::find_if(std::begin(errno_rows), std::end(errno_rows),
                   [errno_value](const ErrnoRow& entry) { return entry.errno_value == errno_value; });
  return row == std::end(errno_rows) ? nullptr : row;
}

}  // namespace

int error_number_for_errno(int errno_value) {
  const ErrnoRow* const row = row_of(errno_value);
  return row == nullptr ? error::other_failure : row->error_number;
}

Reason reason_for_errno(int errno_value) {
  const ErrnoRow* const row = row_of(errno_value);
  return row == nullptr ? Reason::other : row->reason;
}

}  // namespace linkweft
