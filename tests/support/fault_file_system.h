#pragma once
// A file system that hands every call on to another one, except the calls it
// has been told to spoil: the nth call of a kind fails with a chosen errno,
// or the nth write is cut short. It also counts the calls of each kind.
// Reads may come from another thread than the other calls.

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "files/file_system.h"

namespace linkweft::testing {

// One kind per FileSystem method.
enum class FileCall {
  open,
  status,
  end_offset,
  read,
  write,
  copy,
  shares_blocks,
  next_data,
  next_hole,
  set_length,
  close,
  list_directory,
  look_up,
  remove,
  entry_status,
  start_write_back,
  write_out,
  flush,
  free_space,
  can_share_blocks,
};

class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& real) : real_(real) {}

  // The `nth` call of `call` from now on (1: the next one) fails with
  // `error_number` without reaching the wrapped file system; only a failing
  // close still releases the descriptor, as every host does.
  void fail_call(FileCall call, int error_number, int nth = 1);

  // The `nth` write from now on writes only its first `bytes_kept` bytes,
  // through the wrapped file system, and reports what that wrote.
  void shorten_write(std::size_t bytes_kept, int nth = 1);

  // How many calls of `call` have been made, spoilt ones included.
  int calls_made(FileCall call) const;

  // Each hands the call on unless a fault is due for it.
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
  CallResult entry_status(const std::string& path, FileStatus& status) override;
  CallResult free_space(int descriptor) override;
  CallResult can_share_blocks(int descriptor) override;
  // Never spoilt.
  std::string_view directory_separators() const override { return real_.directory_separators(); }
  // None for a spoilt call: no system refused it.
  Reason failure_reason(CallResult failure) const override;

 private:
  static constexpr std::size_t call_kinds = static_cast<std::size_t>(FileCall::can_share_blocks) + 1;

  struct Fault {
    FileCall call;
    int at_call;       // the count of `call` that it spoils
    int error_number;  // 0 for a short write
    std::size_t bytes_kept;
  };

  // Counts a call of `call`; the fault due for it, if any, is taken.
  std::optional<Fault> fault_for_next(FileCall call);

  FileSystem& real_;
  mutable std::mutex counting_;  // guards the counts and the faults
  std::array<int, call_kinds> counts_{};
  std::vector<Fault> faults_;
};

}  // namespace linkweft::testing
