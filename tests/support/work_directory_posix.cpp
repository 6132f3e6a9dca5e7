// The parts of the work directory that ask the system itself.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/work_directory.h"

namespace linkweft::testing {

WorkDirectory::WorkDirectory() : previous_(std::filesystem::current_path()) {
  std::string name = (std::filesystem::temp_directory_path() / "linkweft-XXXXXX").string();
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  path_ = name;
  std::filesystem::current_path(path_);
}

bool file_exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

void make_sparse_file(const std::string& path, std::uint64_t length, const std::string& marker) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  bool ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  if (ok && !marker.empty())
    ok = ::pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(length - marker.size())) ==
         static_cast<ssize_t>(marker.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot size " + path);
}

std::uint64_t allocated_bytes(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

}  // namespace linkweft::testing
