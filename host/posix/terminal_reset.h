#pragma once

#include <string_view>

namespace linkweft {

// What every way out leaves on the terminal, however far a paint had got:
// default attributes, line wrapping on (the presenter turns it off around the
// last cell), the cursor shown. A constant, so a signal handler can write it.
inline constexpr std::string_view terminal_reset = "\x1b[0m\x1b[?7h\x1b[?25h";

}  // namespace linkweft
