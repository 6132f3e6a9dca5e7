#pragma once
// The single way out of a failing operation. Nothing in the program returns a
// failure: an operation succeeds or ends the run here, and only the frame
// catches what is thrown, reports it and takes the normal end.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/failure_reasons.h"

namespace linkweft {

// Error numbers shown on the error line.
namespace error {
inline constexpr int invalid_argument = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int no_string_space = 14;
inline constexpr int other_failure = 51;
inline constexpr int file_not_found = 53;
inline constexpr int channel_not_open = 54;  // also: wrong mode for the operation
inline constexpr int channel_already_open = 55;
inline constexpr int device_failure = 57;
inline constexpr int disk_full = 61;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int write_protected = 70;
inline constexpr int drive_not_ready = 71;
inline constexpr int media_error = 72;
inline constexpr int not_same_device = 74;
inline constexpr int access_denied = 75;
inline constexpr int path_not_found = 76;
}  // namespace error

// The program-counter value names the dialogue statement that is running: the
// dialogue marks each statement before it runs, and a failure reports the mark.
void enter_statement(std::uint32_t program_counter);
std::uint32_t current_statement();

// What raise_fatal_error throws: the error number and the statement it
// ended; where the run knows them, the file it concerns (UTF-8, as the user
// would name it) and what was wrong with it in words, for the line a host
// writes on standard error.
struct FatalError {
  int error_number;
  std::uint32_t program_counter;
  std::string subject{};
  std::string words{};
  // Why the call behind it failed, where a call did.
  Reason reason = Reason::none;
  // Lines that say more of it, each its own ("film.mkv.003: CRC-32 is
  // 1B2C3D4E, film.mkv.sfv says 6E2BA5FB"), said before it.
  std::vector<std::string> details{};
};

// Ends the run with `error_number` at the current statement. Never returns.
[[noreturn]] void raise_fatal_error(int error_number);
// As above, naming the file the failure concerns and what was wrong.
[[noreturn]] void raise_fatal_error(int error_number, std::string subject, std::string words);
// As above, with lines that say more of it.
[[noreturn]] void raise_fatal_error(int error_number, std::string subject, std::string words,
                                    std::vector<std::string> details);
// As the first, for a call that failed, with why.
[[noreturn]] void raise_system_failure(int error_number, Reason reason);

}  // namespace linkweft
