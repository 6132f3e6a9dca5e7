#include "frame/pending_break.h"

#include <csignal>

namespace linkweft {

namespace {
volatile std::sig_atomic_t pending = 0;
}

void set_pending_break() { pending = 1; }

void clear_pending_break() { pending = 0; }

bool break_pending() { return pending != 0; }

void take_break() {
  clear_pending_break();
  throw BreakTaken{};
}

}  // namespace linkweft
