#include "host/windows/win32_errors.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

namespace linkweft {
namespace {

struct CodeCase {
  DWORD code;
  int error_number;
};

// The codes the PC system shared with Windows, a sample of the later ones,
// and codes that fall to 51.
// clang-format off
constexpr CodeCase code_table[] = {
    {ERROR_INVALID_FUNCTION, 51},    {ERROR_FILE_NOT_FOUND, 53},     {ERROR_PATH_NOT_FOUND, 76},
    {ERROR_TOO_MANY_OPEN_FILES, 67}, {ERROR_ACCESS_DENIED, 75},      {ERROR_INVALID_HANDLE, 51},
    {ERROR_NOT_ENOUGH_MEMORY, 7},    {ERROR_INVALID_DRIVE, 53},      {ERROR_CURRENT_DIRECTORY, 75},
    {ERROR_NOT_SAME_DEVICE, 74},     {ERROR_NO_MORE_FILES, 53},      {ERROR_WRITE_PROTECT, 70},
    {ERROR_BAD_UNIT, 57},            {ERROR_NOT_READY, 71},          {ERROR_BAD_COMMAND, 51},
    {ERROR_CRC, 72},                 {ERROR_SEEK, 72},               {ERROR_SECTOR_NOT_FOUND, 72},
    {ERROR_OUT_OF_PAPER, 27},        {ERROR_WRITE_FAULT, 72},        {ERROR_READ_FAULT, 72},
    {ERROR_GEN_FAILURE, 57},         {ERROR_SHARING_VIOLATION, 75},  {ERROR_LOCK_VIOLATION, 51},
    {ERROR_WRONG_DISK, 51},          {ERROR_HANDLE_DISK_FULL, 61},   {ERROR_DISK_FULL, 61},
    {1295 /* disk quota exceeded */, 61}, {ERROR_FILE_TOO_LARGE, 61}, {ERROR_INVALID_NAME, 64},
    {ERROR_FILENAME_EXCED_RANGE, 64}, {ERROR_BAD_PATHNAME, 76},      {ERROR_DIRECTORY, 76},
    {ERROR_BAD_NETPATH, 76},         {ERROR_DEV_NOT_EXIST, 57},      {ERROR_NO_MEDIA_IN_DRIVE, 71},
    {ERROR_IO_DEVICE, 72},           {ERROR_DEVICE_NOT_CONNECTED, 71}, {ERROR_PRIVILEGE_NOT_HELD, 75},
    {NO_ERROR, 51},                  {ERROR_INVALID_PARAMETER, 51},  {ERROR_NOT_SUPPORTED, 51},
    {ERROR_HANDLE_EOF, 51},          {0xFFFFFFFFu, 51},
};
// clang-format on

TEST(ErrorNumberForWin32, MapsEachCodeToItsNumber) {
  for (const CodeCase& row : code_table) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(error_number_for_win32(row.code), row.error_number);
  }
}

TEST(ErrorNumberForWin32, LastErrorIsTheCallingThreads) {
  for (const CodeCase& row : code_table) {
    SetLastError(row.code);
    EXPECT_EQ(error_number_for_last_error(), row.error_number) << row.code;
  }
}

// Each cause a Linux system has too reads as it does there: the reason is
// the same, and so its words.
TEST(ReasonForWin32, SaysTheCauseAsEveryHostDoes) {
  const std::pair<DWORD, Reason> cases[] = {
      {ERROR_FILE_NOT_FOUND, Reason::not_found},
      {ERROR_PATH_NOT_FOUND, Reason::not_found},
      {ERROR_ACCESS_DENIED, Reason::permission_denied},
      {ERROR_SHARING_VIOLATION, Reason::in_use},
      {ERROR_WRITE_PROTECT, Reason::read_only},
      {ERROR_DISK_FULL, Reason::no_space},
      {ERROR_HANDLE_DISK_FULL, Reason::no_space},
      {1295, Reason::quota_exceeded},
      {ERROR_FILE_TOO_LARGE, Reason::too_large},
      {ERROR_CRC, Reason::input_output},
      {ERROR_NOT_READY, Reason::no_medium},
      {ERROR_TOO_MANY_OPEN_FILES, Reason::too_many_open_files},
      {ERROR_FILENAME_EXCED_RANGE, Reason::name_too_long},
      {ERROR_INVALID_NAME, Reason::bad_name},
      {ERROR_DIRECTORY, Reason::not_a_directory},
      {ERROR_NOT_SUPPORTED, Reason::not_supported},
      {ERROR_INVALID_PARAMETER, Reason::invalid_argument},
      {ERROR_HANDLE_EOF, Reason::other},
  };
  for (const auto& [code, reason] : cases) EXPECT_EQ(reason_for_win32(code), reason) << code;
}

}  // namespace
}  // namespace linkweft
