#include "support/process_usage.h"

#include <sys/syscall.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace linkweft::testing {

namespace {

std::string proc_path(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// A "Name:   1234 kB" line of /proc/<pid>/status, in bytes.
std::uint64_t status_kib_field(pid_t pid, const std::string& name) {
  std::ifstream status(proc_path(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1)) * 1024;
  }
  throw std::runtime_error("no " + name + " for process " + std::to_string(pid));
}

}  // namespace

char process_state(pid_t pid) {
  // The state follows the command name, which is in parentheses and may
  // itself hold blanks or parentheses.
  std::ifstream stat(proc_path(pid, "stat"));
  std::string line;
  if (!std::getline(stat, line)) return '?';
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
}

bool waits_without_time_limit(pid_t pid) {
  // The call's number, then its arguments in hexadecimal.
  std::ifstream syscall(proc_path(pid, "syscall"));
  long number = -1;
  std::string descriptors, count, timeout;
  if (!(syscall >> number >> descriptors >> count >> timeout)) return false;
  constexpr long poll_call = SYS_poll;
  constexpr long ppoll_call = SYS_ppoll;
  // An int of -1, however the kernel shows it.
  if (number == poll_call) return timeout == "0xffffffff" || timeout == "0xffffffffffffffff";
  return number == ppoll_call && timeout == "0x0";
}

int open_descriptors(pid_t pid) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(proc_path(pid, "fd"))) ++count;
  return count;
}

std::uint64_t resident_bytes(pid_t pid) { return status_kib_field(pid, "VmRSS"); }

std::uint64_t peak_resident_bytes(pid_t pid) { return status_kib_field(pid, "VmHWM"); }

}  // namespace linkweft::testing
