#pragma once
// The program-counter value of each statement of the dialogue: the number a
// fatal error line shows for the statement that failed. The same statement
// always shows the same value.

#include <cstdint>

namespace linkweft::statement {

using Value = std::uint32_t;

// A question: its prompt, the field taken from the reply, the assignment.
struct Question {
  Value prompt;
  Value field;
  Value assignment;
};

inline constexpr Question destination_question{81, 84, 89};
inline constexpr Value open_destination = 136;
inline constexpr Value open_report = 161;
inline constexpr Value write_destination_label = 174;
inline constexpr Value write_destination_name = 181;
inline constexpr Value end_destination_line = 183;
inline constexpr Value write_sources_label = 196;
inline constexpr Value end_sources_line = 198;
inline constexpr Question source_question{205, 208, 213};
inline constexpr Value write_source_name = 226;
inline constexpr Value close_destination = 249;
inline constexpr Value close_report = 255;
// The check of the destination against the checksum file that came with it.
inline constexpr Value check_destination = 262;
inline constexpr Value closing_prompt = 273;
inline constexpr Value closing_field = 276;
inline constexpr Value store_closing_number = 283;
inline constexpr Value open_source = 311;
inline constexpr Value start_copy = 339;
inline constexpr Value write_count = 368;
inline constexpr Value write_count_unit = 375;
inline constexpr Value end_source_line = 377;
inline constexpr Value close_source = 385;
// Finding where the source's data lies is its positioning.
inline constexpr Value position_source = 405;
inline constexpr Value read_source = 419;
// Every transfer onto the destination, and every extension of it over a
// hole, is the byte write.
inline constexpr Value write_destination = 438;

}  // namespace linkweft::statement
