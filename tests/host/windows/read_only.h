#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace linkweft::testing {

// Whether the system refuses to open `path`, a file marked read-only, for
// writing. Wine run as root does not: it keeps the mark as permission bits,
// which root passes.
inline bool read_only_is_enforced(const std::string& path) {
  const HANDLE file =
      CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

}  // namespace linkweft::testing
