#include "frame/ways_out.h"

#include <new>

#include "frame/pending_break.h"
#include "frame/pending_termination.h"

namespace linkweft {

RunEnd run_to_its_end(const std::function<void()>& dialogue) {
  RunEnd end;
  try {
    dialogue();
  } catch (const BreakTaken&) {
    end.break_taken = true;
  } catch (const TerminationTaken&) {
    end.termination_taken = true;
  } catch (const FatalError& failure) {
    end.failure = failure;
  } catch (const std::bad_alloc&) {
    end.failure = FatalError{error::no_string_space, current_statement()};
  }
  return end;
}

int exit_status(const RunEnd& end) {
  if (end.failure) return end.failure->error_number;
  return end.termination_taken ? termination_status : 0;
}

}  // namespace linkweft
