#pragma once
// Each statement of the dialogue, a row of its own: its program-counter
// value (the number a fatal error line shows for it; the same statement
// always shows the same value), the file a failure there concerns, and what
// could not be done there, in words (failure_description.h).

#include <cstdint>
#include <string_view>

namespace linkweft::statement {

using Value = std::uint32_t;

// The file a failure at a statement concerns.
enum class Subject { none, destination, report, source };

struct Statement {
  Value value;
  Subject subject = Subject::none;
  std::string_view doing = "the last reply";
  constexpr operator Value() const { return value; }
};

// A question: its prompt, the field taken from the reply, the assignment.
struct Question {
  Statement prompt;
  Statement field;
  Statement assignment;
};

constexpr Question question(Value prompt, Value field, Value assignment, std::string_view name) {
  return Question{{prompt, Subject::none, name}, {field, Subject::none, name}, {assignment, Subject::none, name}};
}

inline constexpr Question destination_question = question(81, 84, 89, "the destination's name");
inline constexpr Statement open_destination{136, Subject::destination, "cannot open"};
inline constexpr Statement open_report{161, Subject::report, "cannot open"};
inline constexpr Statement write_destination_label{174, Subject::report, "cannot write"};
inline constexpr Statement write_destination_name{181, Subject::report, "cannot write"};
inline constexpr Statement end_destination_line{183, Subject::report, "cannot write"};
inline constexpr Statement write_sources_label{196, Subject::report, "cannot write"};
inline constexpr Statement end_sources_line{198, Subject::report, "cannot write"};
inline constexpr Question source_question = question(205, 208, 213, "the source's name");
inline constexpr Statement write_source_name{226, Subject::report, "cannot write"};
inline constexpr Statement close_destination{249, Subject::destination, "cannot be saved to its disk"};
inline constexpr Statement close_report{255, Subject::report, "cannot be saved to its disk"};
// The check of the destination against the proof that came with it.
inline constexpr Statement check_destination{262, Subject::destination, "cannot be checked"};
inline constexpr Statement closing_prompt{273};
inline constexpr Statement closing_field{276};
inline constexpr Statement store_closing_number{283};
inline constexpr Statement open_source{311, Subject::source, "cannot open"};
inline constexpr Statement start_copy{339, Subject::source, "cannot read"};
inline constexpr Statement write_count{368, Subject::report, "cannot write"};
inline constexpr Statement write_count_unit{375, Subject::report, "cannot write"};
inline constexpr Statement end_source_line{377, Subject::report, "cannot write"};
inline constexpr Statement close_source{385, Subject::source, "cannot close"};
// Finding where the source's data lies is its positioning.
inline constexpr Statement position_source{405, Subject::source, "cannot read"};
inline constexpr Statement read_source{419, Subject::source, "cannot read"};
// Every transfer onto the destination, and every extension of it over a
// hole, is the byte write.
inline constexpr Statement write_destination{438, Subject::destination, "cannot write"};

// The statement entered last through enter_statement below, whose row a
// failure there is said with; nothing before the first.
const Statement* entered_last();

}  // namespace linkweft::statement

namespace linkweft {

// Enters `row`'s statement (frame/fatal_error.h), its row kept for the words:
// one of the rows above, never a copy that would not outlive the call.
void enter_statement(const statement::Statement& row);
void enter_statement(const statement::Statement&& row) = delete;

}  // namespace linkweft
