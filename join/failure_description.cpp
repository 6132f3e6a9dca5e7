#include "join/failure_description.h"

#include "join/report.h"
#include "join/statements.h"

namespace linkweft {

namespace {

using statement::Subject;

bool within(std::uint32_t statement, const statement::Question& question) {
  return statement == question.prompt || statement == question.field || statement == question.assignment;
}

std::string_view name_of(Subject subject, const RunFiles& files) {
  using statement::Subject;
  switch (subject) {
    case Subject::destination: return files.destination;
    case Subject::report: return files.report;
    case Subject::source: return files.source;
    case Subject::none: break;
  }
  return {};
}

bool copies(std::uint32_t statement) {
  using namespace statement;
  return statement == start_copy || statement == position_source || statement == read_source ||
         statement == write_destination;
}

std::string_view cause_words(StopCause cause) {
  switch (cause) {
    case StopCause::interrupt: return "interrupted";
    case StopCause::hang_up: return "hung up";
    case StopCause::termination: return "terminated";
  }
  return "stopped";
}

}  // namespace

FatalError described(FatalError failure, const RunFiles& files, const statement::Statement* at) {
  if (!failure.words.empty()) return failure;
  // The row of the statement it failed at, where it is known.
  const statement::Statement row =
      at != nullptr && at->value == failure.program_counter ? *at : statement::Statement{failure.program_counter};
  failure.subject = std::string(name_of(row.subject, files));
  failure.words = std::string(row.doing) + ": ";
  const Reason reason = failure.reason != Reason::none ? failure.reason : reason_of_number(failure.error_number);
  failure.words += reason_words(reason);
  return failure;
}

std::string stop_words(StopCause cause, std::uint32_t statement, const RunFiles& files) {
  std::string words(cause_words(cause));
  if (copies(statement))
    return words + " while appending " + std::string(files.source) + ", left without a count in " +
           std::string(files.report);
  if (statement == statement::close_source) return words + " after appending " + std::string(files.source);
  if (within(statement, statement::destination_question)) return words + " at the question for the destination";
  if (within(statement, statement::source_question)) return words + " at the question for a source";
  return words + " at pgm-ctr: " + std::to_string(statement);
}

}  // namespace linkweft
