#pragma once
// Threads for the join on Windows, which has no signals: the console's
// Ctrl+C and its closing arrive on a thread of the system's own, so a
// thread started here needs nothing kept from it.

#include <utility>

#include "join/thread_starter.h"

namespace linkweft {

class WindowsThreads final : public ThreadStarter {
 public:
  std::thread start_thread(std::function<void()> body) override { return std::thread(std::move(body)); }
};

}  // namespace linkweft
