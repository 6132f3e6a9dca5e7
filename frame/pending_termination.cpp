#include "frame/pending_termination.h"

#include <atomic>

#include "frame/pending_break.h"

namespace linkweft {

namespace {
// Set from a signal handler and read by the main flow; a lock-free atomic,
// as the pending break is, so any thread may read it too.
std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void set_pending_termination() { pending.store(true); }

bool termination_pending() { return pending.load(); }

void take_pending_termination() {
  if (termination_pending()) throw TerminationTaken{};
}

void take_stop_before_done() {
  take_pending_termination();
  if (break_from_outside()) take_break(true);
}

}  // namespace linkweft
