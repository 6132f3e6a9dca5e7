#pragma once
// The one translation from the operating system's errno values to the error
// numbers the user is shown.

namespace linkweft {

// The error number for a call that failed with `errno_value`; 51 for any
// value without a closer number.
int error_number_for_errno(int errno_value);

// As error_number_for_errno, for a failed open: there EINVAL can only mean
// a name the file system will not take, so it is a bad file name (64).
int error_number_for_open_errno(int errno_value);

}  // namespace linkweft
