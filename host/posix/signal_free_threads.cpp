#include "host/posix/signal_free_threads.h"

#include <signal.h>

#include <utility>

namespace linkweft {

namespace {

sigset_t signals_from_outside() {
  sigset_t set;
  sigfillset(&set);
  for (const int own_fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, own_fault);
  return set;
}

}  // namespace

// A new thread starts with its creator's mask: blocked here for the moment
// of the start, so that it never runs a moment without.
std::thread SignalFreeThreads::start_thread(std::function<void()> body) {
  const sigset_t blocked = signals_from_outside();
  sigset_t found;
  pthread_sigmask(SIG_BLOCK, &blocked, &found);
  struct MaskRestored {
    const sigset_t& mask;
    ~MaskRestored() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } const restored{found};
  return std::thread(std::move(body));
}

}  // namespace linkweft
