#pragma once
// Threads for the join with no signal from outside delivered to them: the
// break, termination, stop, resize and every other signal another process
// or the terminal can send are blocked on each thread started here, so the
// kernel gives them to the main flow, whose handlers and waits expect them.
// The signals a thread's own fault raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS) stay open: they must reach the handlers that restore the
// terminal.

#include "join/thread_starter.h"

namespace linkweft {

class SignalFreeThreads final : public ThreadStarter {
 public:
  std::thread start_thread(std::function<void()> body) override;
};

}  // namespace linkweft
