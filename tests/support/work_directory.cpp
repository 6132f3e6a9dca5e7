#include "support/work_directory.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace linkweft::testing {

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

std::set<std::string> names_here() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> numbered_names(const std::string& stem, int count, int width) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    std::string digits = std::to_string(i);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    names.push_back(stem + digits);
  }
  return names;
}

std::string read_file_part(const std::string& path, std::uint64_t offset, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void make_sparse_file_with(const std::string& path, std::uint64_t length, const std::vector<Part>& parts) {
  make_sparse_file(path, length);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (const Part& part : parts) {
    file.seekp(static_cast<std::streamoff>(part.offset));
    file.write(part.bytes.data(), static_cast<std::streamsize>(part.bytes.size()));
  }
  if (!file.flush()) throw std::runtime_error("cannot write into " + path);
}

std::string bytes_with(std::uint64_t length, const std::vector<Part>& parts) {
  std::string bytes(length, '\0');
  for (const Part& part : parts) bytes.replace(part.offset, part.bytes.size(), part.bytes);
  return bytes;
}

std::string pattern(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i + seed) % 251);
  return bytes;
}

}  // namespace linkweft::testing
