#pragma once
// The one translation from Windows' error codes (GetLastError) to the error
// numbers the user is shown and the reasons said beside them.

#include <cstdint>

#include "frame/failure_reasons.h"

namespace linkweft {

// The error number for a call that failed with `code`; 51 for a code
// without a closer number.
int error_number_for_win32(std::uint32_t code);

// Why a call failed with `code`.
Reason reason_for_win32(std::uint32_t code);

// The error number for the calling thread's last error.
int error_number_for_last_error();

}  // namespace linkweft
