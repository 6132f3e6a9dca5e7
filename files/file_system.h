#pragma once
// The seam between the file channels and the operating system's files: one
// method per system call the channels make, so that tests can stand a fault
// in for any of them. No method throws. Paths and names are UTF-8.
//
// read_at may run on a worker thread (join/worker.h) at the same time as the
// other calls, on a descriptor that nothing else uses meanwhile and that
// stays open until it returns; every other call comes from the main flow.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/failure_reasons.h"

namespace linkweft {

// What a call gives back: a descriptor, a count or an offset when it is zero
// or more; below zero, the negated error number the user is to be shown for
// its failure. Each host turns its own failure codes into those numbers.
using CallResult = std::int64_t;

inline CallResult failure_of(int error_number) { return -CallResult{error_number}; }
inline int error_number_of(CallResult failure) { return static_cast<int>(-failure); }

// How a file is opened. Each but read_write_existing and read_existing creates a
// missing file with mode 0666 less the umask; each opens without blocking
// and closes on exec. On a writable medium each refuses a file marked
// read-only (on Linux: a regular file without any write permission bit)
// with 75, whoever asks, and leaves it as it was. On a write-protected
// medium creating or cutting a file fails with 70.
enum class OpenMode {
  // Read and write; an existing file is not shortened. An existing file on
  // a write-protected medium is opened for reading only: its status says it
  // is not writable.
  read_write_create,
  // As read_write_create, for an existing file only: a missing one fails
  // with 53 and is not made.
  read_write_existing,
  create_truncate,  // write only; an existing file is cut to 0 bytes
  // Read only, an existing file only (53 when it is missing), whatever its
  // marks or medium: nothing is ever written through it.
  read_existing,
};

enum class FileType { regular, directory, character_device, block_device, fifo, socket, other };

// Which file a descriptor stands for; equal for two descriptors on one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileType type = FileType::other;
  std::uint64_t size = 0;  // meaningful for regular files only
  FileIdentity identity;
  bool writable = true;  // false when the descriptor was opened for reading only
  // What the file takes on its medium; less than `size` when it may hold
  // holes (or is compressed), and 0 when the host cannot tell.
  std::uint64_t allocated = 0;
  bool created = false;  // true when the open that gave the descriptor made the file
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` as `mode` says. Returns the new descriptor. Something that
  // can never be a channel (a socket, a FIFO nobody reads) fails with 75.
  virtual CallResult open(const std::string& path, OpenMode mode) = 0;

  // Fills `status` with the type, size and identity of `descriptor`'s file.
  // Returns 0; `status` is untouched on failure.
  virtual CallResult status(int descriptor, FileStatus& status) = 0;

  // Returns the offset of the end of `descriptor`'s file (its length, also
  // for devices whose status shows none). Moves the descriptor's own file
  // offset, which the other calls here never use. A device that cannot be
  // positioned has no length: it fails with 75.
  virtual CallResult end_offset(int descriptor) = 0;

  // Reads up to `buffer.size()` bytes at `offset`. Returns the count read,
  // 0 at the end of the file.
  virtual CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) = 0;

  // Writes up to `bytes.size()` bytes at `offset`. Returns the count written,
  // which may be fewer than asked.
  virtual CallResult write_at(int descriptor, std::span<const char> bytes, std::uint64_t offset) = 0;

  // Moves up to `count` bytes inside the kernel from `from` at `from_offset`
  // to `to` at `to_offset`. Returns the count moved, 0 when `from_offset` is
  // at or past the source's end.
  virtual CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                                std::uint64_t count) = 0;

  // Returns 1 when the `count` bytes at `offset` of `descriptor`'s file lie
  // in blocks it shares with another file (a copy_range that cloned them),
  // else 0, also when the host cannot tell. Never fails.
  virtual CallResult shares_blocks(int descriptor, std::uint64_t offset, std::uint64_t count) = 0;

  // Returns the offset of the first byte of data at or after `offset`, or the
  // file's end when only a hole or nothing lies there. Fails when the file
  // system cannot tell holes from data.
  virtual CallResult next_data(int descriptor, std::uint64_t offset) = 0;

  // Returns the offset of the first byte of a hole at or after `offset`, the
  // file's end counting as one. Fails at or past the end, or when the file
  // system cannot tell holes from data.
  virtual CallResult next_hole(int descriptor, std::uint64_t offset) = 0;

  // Sets the file's length to `length`; a longer file reads as zeros past
  // its old end. Returns 0.
  virtual CallResult set_length(int descriptor, std::uint64_t length) = 0;

  // Sets the `count` bytes written at `offset` on their way to the medium
  // without waiting for them, so that a later flush has only the rest to
  // wait for. Returns 0, also where there is nothing to set going (a device,
  // a host that writes back on its own). A failure says that bytes written
  // cannot reach the medium.
  virtual CallResult start_write_back(int descriptor, std::uint64_t offset, std::uint64_t count) = 0;

  // Returns once the `count` bytes written at `offset` are on the medium
  // (the file's length and entry still wait for flush), so that a long
  // flush can be waited for a stretch at a time. Returns 0, also where the
  // host cannot wait for a stretch alone (flush then waits for it all).
  // Fails as flush does.
  virtual CallResult write_out(int descriptor, std::uint64_t offset, std::uint64_t count) = 0;

  // Returns once everything written to `descriptor`'s file is on its medium:
  // its bytes, its length and, when the open that gave `descriptor` created
  // the file, its entry in its directory. Returns 0, also for a file with
  // nothing to flush (a device). A failure means that bytes written may be
  // lost: 61 when the medium ran out of room for them, 72 when it failed to
  // take them, else the number for the system's refusal.
  virtual CallResult flush(int descriptor) = 0;

  // Releases `descriptor`. It is released even when the result is a failure,
  // so a close is never repeated. Returns 0.
  virtual CallResult close(int descriptor) = 0;

  // Fills `names` with the names of the entries of directory `path`, "." and
  // ".." left out, in no particular order. Returns 0; `names` is untouched
  // on failure.
  virtual CallResult list_directory(const std::string& path, std::vector<std::string>& names) = 0;

  // Whether `path` names an entry spelt as given (on a file system that
  // ignores case, in any case), a symbolic link counting as itself even
  // when it leads nowhere. One call, whatever the size of the directory.
  // Returns 0 when it does; a failure when it does not or cannot be told.
  virtual CallResult look_up(const std::string& path) = 0;

  // Fills `status` with the type, size, room on its medium and identity of
  // the file `path` names, a symbolic link followed to what it leads to;
  // `writable` and `created` say nothing here. Returns 0; `status` is untouched on
  // failure, also when a link leads nowhere.
  virtual CallResult entry_status(const std::string& path, FileStatus& status) = 0;

  // Removes the entry `path` names (a file, never a directory). Returns 0.
  virtual CallResult remove(const std::string& path) = 0;

  // The bytes that files on `descriptor`'s file system may still take, for
  // whoever runs the program. Fails when the host cannot tell.
  virtual CallResult free_space(int descriptor) = 0;

  // Returns 1 when `descriptor`'s file system can let a copy share its
  // source's blocks (a clone: XFS, btrfs), so that joining takes no room of
  // its own; else 0, also when the host cannot tell. Never fails.
  virtual CallResult can_share_blocks(int descriptor) = 0;

  // The characters that end a directory's name in a path on this host, the
  // one it writes first.
  virtual std::string_view directory_separators() const = 0;

  // Why `failure` failed, when it is what the calling thread's last failed
  // call returned and the system refused that call; none otherwise.
  virtual Reason failure_reason(CallResult failure) const = 0;
};

}  // namespace linkweft
