#include "frame/pending_break.h"

#include <atomic>

namespace linkweft {

namespace {
// Set from signal handlers on one host and from a control-handler thread on
// another: a lock-free atomic serves both.
constexpr int none = -1;
std::atomic<int> pending{none};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void set_pending_break(BreakCause cause) {
  int expected = none;
  pending.compare_exchange_strong(expected, static_cast<int>(cause));
}

void clear_pending_break() { pending.store(none); }

bool break_pending() { return pending.load() != none; }

void take_break() {
  const int cause = pending.exchange(none);
  throw BreakTaken{cause == none ? BreakCause::interrupt : static_cast<BreakCause>(cause)};
}

}  // namespace linkweft
