#pragma once
// Mounts of a test's own, there while the object lives: a small tmpfs (a
// disk that can be filled without filling the machine's) and a read-only
// view of a directory (a write-protected medium). Mounting needs root; a
// test skips when mounted() is false.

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

// The directory `source` bind-mounted read-only at the fresh directory
// `path`, in a mount namespace private to this process (made the first time,
// so nothing outside the process sees the mount; the programs it starts
// later share it). Reading works there; opening for writing fails with EROFS.
class ReadOnlyView {
 public:
  ReadOnlyView(const std::string& source, std::string path);
  ~ReadOnlyView();
  ReadOnlyView(const ReadOnlyView&) = delete;
  ReadOnlyView& operator=(const ReadOnlyView&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace linkweft::testing
