#include "support/fault_injection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace linkweft::testing {

PtyOptions with_faults(PtyOptions options, const FaultPlan& plan) {
  options.environment.insert(options.environment.end(), {
                                                            {"LD_PRELOAD", FAULT_PRELOAD_LIBRARY},
                                                            // A sanitised program wants its runtime loaded first.
                                                            {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                                            {"FAULT_PATH", plan.file},
                                                            {"FAULT_AFTER_BYTES", std::to_string(plan.after_bytes)},
                                                        });
  if (!plan.call.empty()) {
    options.environment.emplace_back("FAULT_CALL", plan.call);
    options.environment.emplace_back("FAULT_ERRNO", std::to_string(plan.errno_value));
  }
  if (plan.copy_refused) options.environment.emplace_back("FAULT_COPY_REFUSED", "1");
  if (!plan.pause_fifo.empty()) {
    options.environment.emplace_back("FAULT_PAUSE_FIFO", plan.pause_fifo);
    options.environment.emplace_back("FAULT_PAUSES", std::to_string(plan.pauses));
    if (plan.pause_at_sync) options.environment.emplace_back("FAULT_PAUSE_SYNC", "1");
  }
  return options;
}

PauseFifo::PauseFifo(std::string path) : path_(std::move(path)) {
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
  // Open before the program writes, so its opening end never waits.
  reading_end_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reading_end_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path_);
  // A writer of our own, so the program closing its end after one pause
  // leaves nothing that reads as the end before the next.
  writing_end_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writing_end_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path_);
}

PauseFifo::~PauseFifo() {
  close(writing_end_);
  close(reading_end_);
  unlink(path_.c_str());
}

bool PauseFifo::wait_held(PtySession& session) {
  if (!session.wait_readable(reading_end_)) return false;
  char announcement = 0;
  return read(reading_end_, &announcement, 1) == 1;
}

}  // namespace linkweft::testing
