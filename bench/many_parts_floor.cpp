// The floor of a join of many parts whose report is written as linkweft
// writes it: only the calls that the report's order asks for, and nothing
// else. bench/many_sources.py builds and runs it.
//
//     many_parts_floor PREFIX DESTINATION REPORT
//
// The entries of the current directory whose names begin with PREFIX are
// listed once, put in byte order and examined once each (what a pattern
// must know before its first byte is written). Then, for each: its name is
// written to REPORT, it is opened and examined, copied onto DESTINATION by
// the kernel, its count line is written to REPORT, and it is closed. Both
// files are flushed with their directory at the end, as linkweft does
// before DONE!.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::perror(what.c_str());
  std::_Exit(1);
}

std::vector<std::string> listed(std::string_view prefix) {
  DIR* const directory = ::opendir(".");
  if (directory == nullptr) fail("opendir");
  std::vector<std::string> names;
  while (const dirent* const entry = ::readdir(directory)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

void write_all(int descriptor, std::string_view text, off_t& at) {
  if (::pwrite(descriptor, text.data(), text.size(), at) != static_cast<ssize_t>(text.size())) fail("pwrite");
  at += static_cast<off_t>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: many_parts_floor PREFIX DESTINATION REPORT\n");
    return 2;
  }
  const std::vector<std::string> names = listed(argv[1]);
  for (const std::string& name : names) {
    struct stat found {};
    if (::stat(name.c_str(), &found) != 0) fail(name);
  }
  const int destination = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int report = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (destination < 0 || report < 0) fail("open");
  off_t joined = 0;
  off_t reported = 0;
  for (const std::string& name : names) {
    write_all(report, name, reported);
    const int source = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat found {};
    if (source < 0 || ::fstat(source, &found) != 0) fail(name);
    off_t from = 0;
    for (off_t left = found.st_size; left > 0;) {
      const ssize_t moved = ::copy_file_range(source, &from, destination, &joined, static_cast<size_t>(left), 0);
      if (moved <= 0) fail("copy_file_range");
      left -= moved;
    }
    write_all(report, " " + std::to_string(found.st_size) + " bytes\r\n", reported);
    ::close(source);
  }
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (::fdatasync(destination) != 0 || ::fdatasync(report) != 0 || ::fsync(directory) != 0) fail("flush");
  ::close(destination);
  ::close(report);
  ::close(directory);
  return 0;
}
