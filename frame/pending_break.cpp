#include "frame/pending_break.h"

#include <atomic>

namespace linkweft {

namespace {
// Set from signal handlers on one host and from a control-handler thread on
// another: a lock-free atomic serves both.
constexpr int none = -1;
std::atomic<int> pending{none};
std::atomic<bool> repeated{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
constexpr int interrupt = static_cast<int>(BreakCause::interrupt);
}  // namespace

void set_pending_break(BreakCause cause) {
  int expected = none;
  if (pending.compare_exchange_strong(expected, static_cast<int>(cause))) return;
  if (expected == interrupt && cause == BreakCause::interrupt) repeated.store(true);
}

void clear_pending_break() {
  repeated.store(false);
  pending.store(none);
}

bool break_pending() { return pending.load() != none; }

bool break_repeated() { return repeated.load(); }

bool break_from_outside() {
  const int cause = pending.load();
  return cause == interrupt || cause == static_cast<int>(BreakCause::hang_up);
}

void take_break(bool at_once) {
  repeated.store(false);
  const int cause = pending.exchange(none);
  throw BreakTaken{cause == none ? BreakCause::interrupt : static_cast<BreakCause>(cause), at_once};
}

}  // namespace linkweft
