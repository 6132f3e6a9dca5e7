#include "host/windows/win32_errors.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

#include "frame/fatal_error.h"

namespace linkweft {

namespace {

constexpr int printer_out_of_paper = 27;
// ERROR_DISK_QUOTA_EXCEEDED, which not every set of headers names.
constexpr DWORD disk_quota_exceeded = 1295;

// Windows numbers its first errors as the PC system before it did: codes 1
// to 18 keep their meaning, and 19 to 34 are the device failures that came
// to a program as critical errors 0 to 15. Both keep their error numbers,
// except that a sharing violation is access denied, as a user sees it.
struct CodeRow {
  DWORD code;
  int error_number;
  Reason reason;
};

constexpr CodeRow code_rows[] = {
    {ERROR_INVALID_FUNCTION, error::other_failure, Reason::other},
    {ERROR_FILE_NOT_FOUND, error::file_not_found, Reason::not_found},
    {ERROR_PATH_NOT_FOUND, error::path_not_found, Reason::not_found},
    {ERROR_TOO_MANY_OPEN_FILES, error::too_many_files, Reason::too_many_open_files},
    {ERROR_ACCESS_DENIED, error::access_denied, Reason::permission_denied},
    {ERROR_INVALID_HANDLE, error::other_failure, Reason::other},
    {ERROR_NOT_ENOUGH_MEMORY, error::out_of_memory, Reason::out_of_memory},
    {ERROR_OUTOFMEMORY, error::out_of_memory, Reason::out_of_memory},
    {ERROR_INVALID_DRIVE, error::file_not_found, Reason::not_found},
    {ERROR_CURRENT_DIRECTORY, error::access_denied, Reason::in_use},
    {ERROR_NOT_SAME_DEVICE, error::not_same_device, Reason::other_device},
    {ERROR_NO_MORE_FILES, error::file_not_found, Reason::not_found},
    {ERROR_WRITE_PROTECT, error::write_protected, Reason::read_only},
    {ERROR_BAD_UNIT, error::device_failure, Reason::no_device},
    {ERROR_NOT_READY, error::drive_not_ready, Reason::no_medium},
    {ERROR_BAD_COMMAND, error::other_failure, Reason::other},
    {ERROR_CRC, error::media_error, Reason::input_output},
    {ERROR_BAD_LENGTH, error::other_failure, Reason::other},
    {ERROR_SEEK, error::media_error, Reason::input_output},
    {ERROR_NOT_DOS_DISK, error::media_error, Reason::input_output},
    {ERROR_SECTOR_NOT_FOUND, error::media_error, Reason::input_output},
    {ERROR_OUT_OF_PAPER, printer_out_of_paper, Reason::other},
    {ERROR_WRITE_FAULT, error::media_error, Reason::input_output},
    {ERROR_READ_FAULT, error::media_error, Reason::input_output},
    {ERROR_GEN_FAILURE, error::device_failure, Reason::input_output},
    {ERROR_SHARING_VIOLATION, error::access_denied, Reason::in_use},
    {ERROR_LOCK_VIOLATION, error::other_failure, Reason::in_use},
    {ERROR_WRONG_DISK, error::other_failure, Reason::no_medium},
    // Later codes, by what they mean for a channel.
    {ERROR_HANDLE_DISK_FULL, error::disk_full, Reason::no_space},
    {ERROR_DISK_FULL, error::disk_full, Reason::no_space},
    {disk_quota_exceeded, error::disk_full, Reason::quota_exceeded},
    {ERROR_FILE_TOO_LARGE, error::disk_full, Reason::too_large},
    {ERROR_INVALID_NAME, error::bad_file_name, Reason::bad_name},
    {ERROR_FILENAME_EXCED_RANGE, error::bad_file_name, Reason::name_too_long},
    {ERROR_BAD_PATHNAME, error::path_not_found, Reason::bad_name},
    {ERROR_DIRECTORY, error::path_not_found, Reason::not_a_directory},
    {ERROR_BAD_NETPATH, error::path_not_found, Reason::not_found},
    {ERROR_BAD_NET_NAME, error::path_not_found, Reason::not_found},
    {ERROR_DEV_NOT_EXIST, error::device_failure, Reason::no_device},
    {ERROR_NO_MEDIA_IN_DRIVE, error::drive_not_ready, Reason::no_medium},
    {ERROR_IO_DEVICE, error::media_error, Reason::input_output},
    {ERROR_DISK_CORRUPT, error::media_error, Reason::input_output},
    {ERROR_FILE_CORRUPT, error::media_error, Reason::input_output},
    {ERROR_DEVICE_NOT_CONNECTED, error::drive_not_ready, Reason::no_device},
    {ERROR_PRIVILEGE_NOT_HELD, error::access_denied, Reason::permission_denied},
    {ERROR_NO_SYSTEM_RESOURCES, error::out_of_memory, Reason::out_of_memory},
    {ERROR_INVALID_PARAMETER, error::other_failure, Reason::invalid_argument},
    {ERROR_NOT_SUPPORTED, error::other_failure, Reason::not_supported},
};

const CodeRow* row_of(std::uint32_t code) {
  const CodeRow* const row = std::find_if(std::begin(code_rows), std::end(code_rows),
                                          [code](const CodeRow& entry) { return entry.code == code; });
  return row == std::end(code_rows) ? nullptr : row;
}

}  // namespace

int error_number_for_win32(std::uint32_t code) {
  const CodeRow* const row = row_of(code);
  return row == nullptr ? error::other_failure : row->error_number;
}

Reason reason_for_win32(std::uint32_t code) {
  const CodeRow* const row = row_of(code);
  return row == nullptr ? Reason::other : row->reason;
}

int error_number_for_last_error() { return error_number_for_win32(GetLastError()); }

}  // namespace linkweft
