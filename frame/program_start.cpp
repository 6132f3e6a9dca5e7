/*
 * Enters statement 0, so an early failure reports no stale mark.
 */
#include "frame/program_start.h"

#include "frame/fatal_error.h"

namespace linkweft {

void program_start() { enter_statement(0); }

}  // namespace linkweft
