#pragma once
// The file system seam over the Win32 file calls. Names arrive in UTF-8 and
// go to the system in UTF-16; a descriptor is an index into this object's
// table of handles, whose slots never move, so that a read on another
// thread may find its handle while an open or a close changes another
// slot. Files are shared for reading and writing with other processes,
// positions and lengths are 64-bit, and a failure's Windows error code
// becomes its error number (win32_errors.h).
//
// The reserved device names (reserved_names.h) never reach a disk: NUL opens
// the null device, every other one fails with 68 (device unavailable)
// without the device being touched, so no printer, port or console is ever
// written by a channel.

#include <array>
#include <vector>

#include "files/file_system.h"

namespace linkweft {

class WindowsFileSystem : public FileSystem {
 public:
  WindowsFileSystem() = default;
  // Closes every handle still open.
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

  // See FileSystem for each contract. Windows specifics:
  //  - open: "binary" opens or creates for reading and writing; "output"
  //    opens or creates for writing and then cuts the file to 0 bytes,
  //    keeping its attributes and security. A name that is not UTF-8 fails
  //    with 64.
  //  - copy_range: Windows has no positioned copy between two handles; it
  //    reads and writes through a buffer of its own, 1 MiB at most a call.
  //  - shares_blocks: always 0; copy_range never clones blocks.
  //  - next_data, next_hole: from the allocated ranges of a sparse-capable
  //    volume; they fail where the volume keeps no holes.
  //  - set_length: extending a file on such a volume first marks it sparse,
  //    so that the bytes past the old end stay a hole.
  //  - start_write_back: nothing to do; the system writes back on its own.
  //  - write_out: nothing to do; flush waits for the whole file.
  //  - flush: FlushFileBuffers, which takes the file's metadata (its entry
  //    included) to the medium with its bytes; nothing for the null device.
  CallResult open(const std::string& path, OpenMode mode) override;
  CallResult status(int descriptor, FileStatus& status) override;
  CallResult end_offset(int descriptor) override;
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override;
  CallResult write_at(int descriptor, std::span<const char> bytes, std::uint64_t offset) override;
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override;
  CallResult shares_blocks(int descriptor, std::uint64_t offset, std::uint64_t count) override;
  CallResult next_data(int descriptor, std::uint64_t offset) override;
  CallResult next_hole(int descriptor, std::uint64_t offset) override;
  CallResult set_length(int descriptor, std::uint64_t length) override;
  CallResult start_write_back(int descriptor, std::uint64_t offset, std::uint64_t count) override;
  CallResult write_out(int descriptor, std::uint64_t offset, std::uint64_t count) override;
  CallResult flush(int descriptor) override;
  CallResult close(int descriptor) override;
  CallResult list_directory(const std::string& path, std::vector<std::string>& names) override;
  CallResult look_up(const std::string& path) override;
  CallResult remove(const std::string& path) override;
  // Opened for its attributes alone; a device name is no entry (68).
  CallResult entry_status(const std::string& path, FileStatus& status) override;
  // The free bytes of the file's volume for this user (GetDiskFreeSpaceEx).
  CallResult free_space(int descriptor) override;
  // Always 0: copy_range never clones blocks.
  CallResult can_share_blocks(int descriptor) override;
  std::string_view directory_separators() const override { return "\\/:"; }
  Reason failure_reason(CallResult failure) const override;

 private:
  struct OpenFile {
    void* handle = nullptr;  // nullptr: a free slot
    bool null_device = false;
    bool keeps_holes = false;  // its volume keeps sparse files
    bool created = false;      // the open made the file
  };

  // The slot of `descriptor`, or nullptr when it holds no handle.
  OpenFile* find(int descriptor);
  // A descriptor for `file`, in the first free slot; 67 (too many files)
  // when every slot is taken, the handle closed.
  CallResult add(OpenFile file);

  // Far more than a run ever holds open at once: its three channels.
  static constexpr std::size_t most_open_files = 64;
  std::array<OpenFile, most_open_files> files_{};
  std::vector<char> copy_buffer_;
};

}  // namespace linkweft
