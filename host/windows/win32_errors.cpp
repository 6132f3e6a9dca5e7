#include "host/windows/win32_errors.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <utility>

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
constexpr std::pair<DWORD, int> numbers_for_codes[] = {
    {ERROR_INVALID_FUNCTION, error::other_failure},
    {ERROR_FILE_NOT_FOUND, error::file_not_found},
    {ERROR_PATH_NOT_FOUND, error::path_not_found},
    {ERROR_TOO_MANY_OPEN_FILES, error::too_many_files},
    {ERROR_ACCESS_DENIED, error::access_denied},
    {ERROR_INVALID_HANDLE, error::other_failure},
    {ERROR_NOT_ENOUGH_MEMORY, error::out_of_memory},
    {ERROR_OUTOFMEMORY, error::out_of_memory},
    {ERROR_INVALID_DRIVE, error::file_not_found},
    {ERROR_CURRENT_DIRECTORY, error::access_denied},
    {ERROR_NOT_SAME_DEVICE, error::not_same_device},
    {ERROR_NO_MORE_FILES, error::file_not_found},
    {ERROR_WRITE_PROTECT, error::write_protected},
    {ERROR_BAD_UNIT, error::device_failure},
    {ERROR_NOT_READY, error::drive_not_ready},
    {ERROR_BAD_COMMAND, error::other_failure},
    {ERROR_CRC, error::media_error},
    {ERROR_BAD_LENGTH, error::other_failure},
    {ERROR_SEEK, error::media_error},
    {ERROR_NOT_DOS_DISK, error::media_error},
    {ERROR_SECTOR_NOT_FOUND, error::media_error},
    {ERROR_OUT_OF_PAPER, printer_out_of_paper},
    {ERROR_WRITE_FAULT, error::media_error},
    {ERROR_READ_FAULT, error::media_error},
    {ERROR_GEN_FAILURE, error::device_failure},
    {ERROR_SHARING_VIOLATION, error::access_denied},
    {ERROR_LOCK_VIOLATION, error::other_failure},
    {ERROR_WRONG_DISK, error::other_failure},
    // Later codes, by what they mean for a channel.
    {ERROR_HANDLE_DISK_FULL, error::disk_full},
    {ERROR_DISK_FULL, error::disk_full},
    {disk_quota_exceeded, error::disk_full},
    {ERROR_FILE_TOO_LARGE, error::disk_full},
    {ERROR_INVALID_NAME, error::bad_file_name},
    {ERROR_FILENAME_EXCED_RANGE, error::bad_file_name},
    {ERROR_BAD_PATHNAME, error::path_not_found},
    {ERROR_DIRECTORY, error::path_not_found},
    {ERROR_BAD_NETPATH, error::path_not_found},
    {ERROR_BAD_NET_NAME, error::path_not_found},
    {ERROR_DEV_NOT_EXIST, error::device_failure},
    {ERROR_NO_MEDIA_IN_DRIVE, error::drive_not_ready},
    {ERROR_IO_DEVICE, error::media_error},
    {ERROR_DISK_CORRUPT, error::media_error},
    {ERROR_FILE_CORRUPT, error::media_error},
    {ERROR_DEVICE_NOT_CONNECTED, error::drive_not_ready},
    {ERROR_PRIVILEGE_NOT_HELD, error::access_denied},
    {ERROR_NO_SYSTEM_RESOURCES, error::out_of_memory},
};

}  // namespace

int error_number_for_win32(std::uint32_t code) {
  const auto* const found = std::find_if(std::begin(numbers_for_codes), std::end(numbers_for_codes),
                                         [code](const auto& entry) { return entry.first == code; });
  return found == std::end(numbers_for_codes) ? error::other_failure : found->second;
}

int error_number_for_last_error() { return error_number_for_win32(GetLastError()); }

}  // namespace linkweft
