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

// An ext4 file system at the fresh directory `path` whose disk is a file on
// a tmpfs of `backing_bytes`, far less than the file system's 256 MiB:
// writes succeed into the page cache, and once the tmpfs is full their
// write-back fails, which a flush then reports (as ENOSPC or EIO). Mounted
// in the process's private mount namespace (see ReadOnlyView); needs root,
// mkfs.ext4 and loop devices.
class WriteBackFailingDisk {
 public:
  WriteBackFailingDisk(std::string path, std::uint64_t backing_bytes);
  ~WriteBackFailingDisk();
  WriteBackFailingDisk(const WriteBackFailingDisk&) = delete;
  WriteBackFailingDisk& operator=(const WriteBackFailingDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  std::string backing_;  // the tmpfs holding the disk's image
  bool backing_mounted_ = false;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace linkweft::testing
