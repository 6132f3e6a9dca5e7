#include "host/linux/os_errors.h"

#include <cerrno>

#include "frame/fatal_error.h"

namespace linkweft {

int error_number_for_errno(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP: return error::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return error::access_denied;
    case EROFS: return error::write_protected;
    case EMFILE:
    case ENFILE: return error::too_many_files;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error::disk_full;
    case EIO: return error::media_error;
    case ENOMEDIUM: return error::drive_not_ready;
    case ENXIO:
    case ENODEV: return error::device_failure;
    case ENOMEM: return error::out_of_memory;
    case EXDEV: return error::not_same_device;
    case ENAMETOOLONG: return error::bad_file_name;
    default: return error::other_failure;
  }
}

int error_number_for_open_errno(int errno_value) {
  if (errno_value == EINVAL) return error::bad_file_name;
  return error_number_for_errno(errno_value);
}

}  // namespace linkweft
