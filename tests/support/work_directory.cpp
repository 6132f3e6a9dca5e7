#include "support/work_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace linkweft::testing {

WorkDirectory::WorkDirectory() : previous_(std::filesystem::current_path()) {
  std::string name = (std::filesystem::temp_directory_path() / "linkweft-XXXXXX").string();
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  path_ = name;
  std::filesystem::current_path(path_);
}

WorkDirectory::~WorkDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string read_file_part(const std::string& path, std::uint64_t offset, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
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

void make_sparse_file_with(const std::string& path, std::uint64_t length, const std::vector<Part>& parts) {
  make_sparse_file(path, length);
  const int fd = ::open(path.c_str(), O_WRONLY);
  bool written = fd >= 0;
  for (const Part& part : parts) {
    written = written && ::pwrite(fd, part.bytes.data(), part.bytes.size(), static_cast<off_t>(part.offset)) ==
                             static_cast<ssize_t>(part.bytes.size());
  }
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot write into " + path);
}

std::string bytes_with(std::uint64_t length, const std::vector<Part>& parts) {
  std::string bytes(length, '\0');
  for (const Part& part : parts) bytes.replace(part.offset, part.bytes.size(), part.bytes);
  return bytes;
}

std::uint64_t allocated_bytes(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

std::string pattern(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i + seed) % 251);
  return bytes;
}

}  // namespace linkweft::testing
