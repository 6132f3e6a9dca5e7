// The parts of the work directory that ask the system itself, on Windows.

#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/work_directory.h"

namespace linkweft::testing {

namespace {

std::wstring wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

}  // namespace

WorkDirectory::WorkDirectory() : previous_(std::filesystem::current_path().string()) {
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    const std::string name = "linkweft-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-" + std::to_string(attempt);
    if (std::filesystem::create_directory(temporary / name)) {
      path_ = (temporary / name).string();
      break;
    }
  }
  std::filesystem::current_path(path_);
}

bool file_exists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void make_sparse_file(const std::string& path, std::uint64_t length, const std::string& marker) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
  // Where the volume keeps no holes the file is simply long.
  FILE_SET_SPARSE_BUFFER sparse{TRUE};
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, &sparse, sizeof sparse, nullptr, 0, &returned, nullptr);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  bool ok = SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
  if (ok && !marker.empty()) {
    OVERLAPPED at{};
    const std::uint64_t offset = length - marker.size();
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    ok = WriteFile(file, marker.data(), static_cast<DWORD>(marker.size()), &written, &at) != 0 &&
         written == marker.size();
  }
  CloseHandle(file);
  if (!ok) throw std::runtime_error("cannot size " + path);
}

std::uint64_t allocated_bytes(const std::string& path) {
  DWORD high = 0;
  const DWORD low = GetCompressedFileSizeW(wide(path).c_str(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) throw std::runtime_error("cannot measure " + path);
  return (std::uint64_t{high} << 32) | low;
}

}  // namespace linkweft::testing
