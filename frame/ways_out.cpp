#include "frame/ways_out.h"

#include <new>

#include "frame/pending_termination.h"

namespace linkweft {

namespace {

int break_status(BreakCause cause, const BreakStatuses& statuses) {
  switch (cause) {
    case BreakCause::interrupt: return statuses.interrupt;
    case BreakCause::hang_up: return statuses.hang_up;
    case BreakCause::keys_ran_out: return keys_ran_out_status;
  }
  return statuses.interrupt;
}

}  // namespace

RunEnd run_to_its_end(const std::function<void()>& dialogue) {
  RunEnd end;
  try {
    dialogue();
  } catch (const BreakTaken& taken) {
    end.break_taken = taken.cause;
    end.close_at_once = taken.at_once;
  } catch (const TerminationTaken&) {
    end.termination_taken = true;
    end.close_at_once = true;
  } catch (const FatalError& failure) {
    end.failure = failure;
  } catch (const std::bad_alloc&) {
    end.failure = FatalError{error::no_string_space, current_statement()};
  }
  return end;
}

int exit_status(const RunEnd& end, const BreakStatuses& statuses) {
  if (end.failure) return end.failure->error_number;
  if (end.termination_taken) return termination_status;
  if (end.break_taken && !end.dialogue_complete) return break_status(*end.break_taken, statuses);
  return 0;
}

}  // namespace linkweft
