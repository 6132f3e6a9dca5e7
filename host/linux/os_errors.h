#pragma once
// The one translation from the operating system's errno values to the error
// numbers the user is shown and the reasons said beside them.

#include "frame/failure_reasons.h"

namespace linkweft {

// The error number for a call that failed with `errno_value`; 51 for any
// value without a closer number.
int error_number_for_errno(int errno_value);

// Why a call failed with `errno_value`.
Reason reason_for_errno(int errno_value);

}  // namespace linkweft
