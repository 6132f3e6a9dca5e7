#include "frame/failure_reasons.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "frame/fatal_error.h"

namespace linkweft {

namespace {

// The system's causes in the words a Linux user knows them by; the
// program's own lower case, as the rest of its lines.
constexpr std::pair<Reason, std::string_view> words_of_reasons[] = {
    {Reason::not_found, "No such file or directory"},
    {Reason::not_a_directory, "Not a directory"},
    {Reason::link_loop, "Too many levels of symbolic links"},
    {Reason::permission_denied, "Permission denied"},
    {Reason::is_a_directory, "Is a directory"},
    {Reason::no_length, "Has no length"},
    {Reason::in_use, "In use by another program"},
    {Reason::read_only, "Read-only file system"},
    {Reason::too_many_open_files, "Too many open files"},
    {Reason::no_space, "No space left on device"},
    {Reason::quota_exceeded, "Disk quota exceeded"},
    {Reason::too_large, "File too large"},
    {Reason::input_output, "Input/output error"},
    {Reason::no_medium, "No medium found"},
    {Reason::no_device, "No such device"},
    {Reason::device_unavailable, "Device unavailable"},
    {Reason::out_of_memory, "Cannot allocate memory"},
    {Reason::other_device, "On another device"},
    {Reason::name_too_long, "File name too long"},
    {Reason::bad_name, "Invalid file name"},
    {Reason::invalid_argument, "Invalid argument"},
    {Reason::not_supported, "Operation not supported"},
    {Reason::overflow, "Number too large"},
    {Reason::not_open, "Not open"},
    {Reason::already_open, "Already open"},
    {Reason::other, "Failed"},
    {Reason::no_file_fits_pattern, "no file fits the pattern"},
    {Reason::not_text, "holds bytes that are not UTF-8 text"},
    {Reason::control_character, "holds a control character"},
    {Reason::line_not_text, "holds bytes that are not text"},
    {Reason::unmarked_utf16, "holds NUL bytes, as UTF-16 does without its byte order mark"},
};

constexpr std::pair<int, Reason> reasons_of_numbers[] = {
    {error::invalid_argument, Reason::invalid_argument},
    {error::overflow, Reason::overflow},
    {error::out_of_memory, Reason::out_of_memory},
    {error::no_string_space, Reason::out_of_memory},
    {error::file_not_found, Reason::not_found},
    {error::channel_not_open, Reason::not_open},
    {error::channel_already_open, Reason::already_open},
    {error::device_failure, Reason::input_output},
    {error::disk_full, Reason::no_space},
    {error::bad_file_name, Reason::bad_name},
    {error::too_many_files, Reason::too_many_open_files},
    {error::device_unavailable, Reason::device_unavailable},
    {error::write_protected, Reason::read_only},
    {error::drive_not_ready, Reason::no_medium},
    {error::media_error, Reason::input_output},
    {error::not_same_device, Reason::other_device},
    {error::access_denied, Reason::permission_denied},
    {error::path_not_found, Reason::not_found},
};

}  // namespace

std::string_view reason_words(Reason reason) {
  const auto* const row = std::find_if(std::begin(words_of_reasons), std::end(words_of_reasons),
                                       [reason](const auto& entry) { return entry.first == reason; });
  return row == std::end(words_of_reasons) ? "Failed" : row->second;
}

Reason reason_of_number(int error_number) {
  const auto* const row = std::find_if(std::begin(reasons_of_numbers), std::end(reasons_of_numbers),
                                       [error_number](const auto& entry) { return entry.first == error_number; });
  return row == std::end(reasons_of_numbers) ? Reason::other : row->second;
}

}  // namespace linkweft
