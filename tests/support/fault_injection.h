#pragma once
// The real binary with the tests' failing disk (support/fault_preload.c)
// loaded into it: a plan of what to spoil on which file, and the pause that
// holds a copy under way until the test lets it go on.

#include <cstdint>
#include <string>

#include "support/pty_session.h"

namespace linkweft::testing {

// What fault_preload spoils; see its opening comment for each field.
struct FaultPlan {
  std::string file{};  // the last component of its name on disk
  std::string call{};  // "read", "write", "close", or empty for a pause alone
  std::uint64_t after_bytes = 0;
  int errno_value = 0;
  std::string pause_fifo{};  // empty: no pause
  int pauses = 1;
  bool pause_at_sync = false;  // the pauses at the waits for the disk, not at reads
  bool copy_refused = false;   // every copy in the kernel refused, as between file systems
};

// `options` with fault_preload loaded to follow `plan`.
PtyOptions with_faults(PtyOptions options, const FaultPlan& plan);

// The FIFO where fault_preload announces that it holds a copy; SIGUSR1 to
// the program releases it.
class PauseFifo {
 public:
  // Makes the FIFO at `path` and opens its reading end.
  explicit PauseFifo(std::string path);
  ~PauseFifo();
  PauseFifo(const PauseFifo&) = delete;
  PauseFifo& operator=(const PauseFifo&) = delete;

  const std::string& path() const { return path_; }

  // Feeds the session's output to its terminal until the copy is held; may
  // be called again for each further pause.
  bool wait_held(PtySession& session);

 private:
  std::string path_;
  int reading_end_ = -1;
  int writing_end_ = -1;
};

}  // namespace linkweft::testing
