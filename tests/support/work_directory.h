#pragma once
// A fresh temporary directory that a test works in: the process's current
// directory while the object lives, removed with everything in it after.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace linkweft::testing {

class WorkDirectory {
 public:
  WorkDirectory();
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
// `length` bytes of the file from `offset`.
std::string read_file_part(const std::string& path, std::uint64_t offset, std::size_t length);
bool file_exists(const std::string& path);
// A file of `length` bytes that is one hole, or holds `marker` at its end.
void make_sparse_file(const std::string& path, std::uint64_t length, const std::string& marker = "");
// Bytes at an offset of a file.
struct Part {
  std::uint64_t offset;
  std::string bytes;
};
// A file of `length` bytes, all hole but for `parts` of data.
void make_sparse_file_with(const std::string& path, std::uint64_t length, const std::vector<Part>& parts);
// What such a file reads as: zeros but for `parts`.
std::string bytes_with(std::uint64_t length, const std::vector<Part>& parts);
// Bytes the file takes on disk.
std::uint64_t allocated_bytes(const std::string& path);
// The names of the entries of the current directory.
std::set<std::string> names_here();
// `stem` and the numbers 1 to `count`, each padded with zeros to `width`
// digits: the names of a split file's parts ("x.001", "x.002", ...).
std::vector<std::string> numbered_names(const std::string& stem, int count, int width);
// `length` bytes of a deterministic pattern that repeats only every 251 bytes.
std::string pattern(std::size_t length, unsigned seed = 0);

}  // namespace linkweft::testing
