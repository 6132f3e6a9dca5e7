#pragma once
// A small tmpfs of the test's own, mounted at a fresh directory while the
// object lives: a disk that can be filled without filling the machine's.
// Mounting needs root; a test skips when mounted() is false.

#include <cstdint>
#include <string>

namespace linkweft::testing {

class ScratchMount {
 public:
  // Makes the directory `path` and mounts `size_bytes` of tmpfs there.
  ScratchMount(std::string path, std::uint64_t size_bytes);
  // Unmounts, also when something still holds a file there.
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted, for the skip message.
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return path_; }

  // Bytes a new file could still take there.
  std::uint64_t free_bytes() const;

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace linkweft::testing
