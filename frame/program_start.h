#pragma once

namespace linkweft {

// The dialogue's first action: forgets a break pressed during start-up and
// any statement mark left from before.
void program_start();

}  // namespace linkweft
