#pragma once
// The seam through which the join asks its host for each thread it runs
// beside the main flow (worker.h names them and gives their rules). The
// host starts each so that nothing of its own reaches it: on POSIX, with
// every signal that can arrive from outside blocked, so that a break, a
// termination, a stop or a resize is always handled on the main flow.

#include <functional>
#include <thread>

namespace linkweft {

class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;

  // Runs `body` on a new thread and returns it, joinable. Throws
  // std::system_error when no thread can be had.
  virtual std::thread start_thread(std::function<void()> body) = 0;
};

}  // namespace linkweft
