/*
 * Polled, not acted on in the handler: the signal side only writes the flag, and the main flow
 * throws later.
 */
#include "frame/pending_termination.h"

#include <csignal>

namespace linkweft {

namespace {
volatile std::sig_atomic_t pending = 0;
}

void set_pending_termination() { pending = 1; }

bool termination_pending() { return pending != 0; }

void take_pending_termination() {
  if (termination_pending()) throw TerminationTaken{};
}

}  // namespace linkweft
