// The join's thread on POSIX: no signal from outside is ever delivered to
// it, while a fault of its own still reaches the handlers.

#include "host/posix/signal_free_threads.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

namespace linkweft {
namespace {

sigset_t mask_now() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

TEST(SignalFreeThreads, BlockEverySignalFromOutsideAndNoneOfAThreadsOwnFaults) {
  const sigset_t before = mask_now();
  ASSERT_EQ(sigismember(&before, SIGINT), 0) << "the test starts with the break open";
  SignalFreeThreads threads;
  sigset_t on_thread;
  sigemptyset(&on_thread);
  std::thread started = threads.start_thread([&on_thread] { on_thread = mask_now(); });
  started.join();
  for (const int from_outside :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE, SIGCHLD, SIGUSR1, SIGALRM, SIGTTOU}) {
    EXPECT_EQ(sigismember(&on_thread, from_outside), 1) << strsignal(from_outside);
  }
  for (const int own_fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    EXPECT_EQ(sigismember(&on_thread, own_fault), 0) << strsignal(own_fault);
  }
  const sigset_t after = mask_now();
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    EXPECT_EQ(sigismember(&after, signal_number), sigismember(&before, signal_number))
        << "the starter's own mask comes back: " << strsignal(signal_number);
  }
}

}  // namespace
}  // namespace linkweft
