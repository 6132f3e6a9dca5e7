#include "frame/program_start.h"

#include "frame/fatal_error.h"
#include "frame/pending_break.h"

namespace linkweft {

void program_start() {
  clear_pending_break();
  enter_statement(0);
}

}  // namespace linkweft
