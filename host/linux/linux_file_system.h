#pragma once
// The file system seam over Linux system calls: each method is one call,
// repeated only when a signal interrupted it (EINTR), with the errno of a
// failure turned into its error number (os_errors.h). Only opening (which
// examines what it opens) and flushing (which flushes the directory of a
// file it created too) make more than one; the status right after an open
// makes none, as the open examined the file already.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "files/file_system.h"

namespace linkweft {

class LinuxFileSystem : public FileSystem {
 public:
  // See FileSystem for each contract.
  CallResult open(const std::string& path, OpenMode mode) override;
  CallResult status(int descriptor, FileStatus& status) override;
  CallResult end_offset(int descriptor) override;
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override;
  CallResult write_at(int descriptor, std::span<const char> bytes, std::uint64_t offset) override;
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override;
  // The extent map (FIEMAP) of the range's start, where the file system
  // can share blocks at all.
  CallResult shares_blocks(int descriptor, std::uint64_t offset, std::uint64_t count) override;
  CallResult next_data(int descriptor, std::uint64_t offset) override;
  CallResult next_hole(int descriptor, std::uint64_t offset) override;
  CallResult set_length(int descriptor, std::uint64_t length) override;
  // sync_file_range: the range is written out in the background.
  CallResult start_write_back(int descriptor, std::uint64_t offset, std::uint64_t count) override;
  // sync_file_range, waiting before and after writing the range out.
  CallResult write_out(int descriptor, std::uint64_t offset, std::uint64_t count) override;
  // fdatasync; for a file this object created, fsync of its directory too.
  // A directory this process may not open is left to the kernel's own
  // write-back.
  CallResult flush(int descriptor) override;
  CallResult close(int descriptor) override;
  CallResult list_directory(const std::string& path, std::vector<std::string>& names) override;
  CallResult look_up(const std::string& path) override;
  CallResult remove(const std::string& path) override;
  // stat.
  CallResult entry_status(const std::string& path, FileStatus& status) override;
  // fstatvfs: the blocks free to anyone, or to root, who may take those
  // kept for it.
  CallResult free_space(int descriptor) override;
  // fstatfs, once for each descriptor: XFS and btrfs clone.
  CallResult can_share_blocks(int descriptor) override;
  std::string_view directory_separators() const override { return "/"; }
  Reason failure_reason(CallResult failure) const override;

 private:
  // What an open here knew of its descriptor.
  struct Opened {
    bool writable = true;
    // The file as examined at open, until a status takes it or a change
    // makes it stale.
    std::optional<struct stat> examined;
    // Its file system keeps no extent map (tmpfs).
    bool without_extent_map = false;
    // Whether its file system shares blocks, once asked.
    std::optional<bool> can_share;
  };

  void remember_open(int descriptor, int flags, const struct stat* examined);
  void changed(int descriptor);

  // The directory of each file that an open here created, by descriptor.
  std::unordered_map<int, std::string> created_in_;
  std::unordered_map<int, Opened> opened_;
};

}  // namespace linkweft
