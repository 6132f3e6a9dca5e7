#pragma once

namespace linkweft {

// The dialogue's first action: forgets any statement mark left from before.
// A break that came during start-up stays pending, so the run ends at once,
// as it would a moment later.
void program_start();

}  // namespace linkweft
