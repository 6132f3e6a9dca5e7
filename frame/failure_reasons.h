#pragma once
// Why a call failed, as every host says it: each host turns its own codes
// into one of these, and the line on standard error takes its words from
// the one table, so that the same cause reads the same at every statement
// and on every system.

#include <string_view>

namespace linkweft {

enum class Reason {
  none,
  // The system's.
  not_found,
  not_a_directory,
  link_loop,
  permission_denied,
  is_a_directory,
  no_length,
  in_use,
  read_only,
  too_many_open_files,
  no_space,
  quota_exceeded,
  too_large,
  input_output,
  no_medium,
  no_device,
  device_unavailable,
  out_of_memory,
  other_device,
  name_too_long,
  bad_name,
  invalid_argument,
  not_supported,
  overflow,
  not_open,
  already_open,
  other,
  // The program's own.
  no_file_fits_pattern,
  not_text,
  control_character,
  line_not_text,
  unmarked_utf16,
};

// The words for `reason`: "Is a directory", "no file fits the pattern".
std::string_view reason_words(Reason reason);

// What an error number stands for where no call gave a reason of its own.
Reason reason_of_number(int error_number);

}  // namespace linkweft
