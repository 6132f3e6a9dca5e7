#include "join/worker.h"

#include <system_error>

namespace linkweft {

bool Worker::start(std::function<void()> loop) {
  try {
    thread_ = threads_.start_thread(std::move(loop));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Worker::stop() {
  {
    const MutexLock held(mutex);
    quitting_ = true;
  }
  changed.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace linkweft
