#include "frame/pending_break.h"

#include <atomic>

namespace linkweft {

namespace {
// Set from signal handlers on one host and from a control-handler thread on
// another: a lock-free atomic serves both.
std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void set_pending_break() { pending.store(true); }

void clear_pending_break() { pending.store(false); }

bool break_pending() { return pending.load(); }

void take_break() {
  clear_pending_break();
  throw BreakTaken{};
}

}  // namespace linkweft
