#include "join/failure_description.h"

#include "join/report.h"
#include "join/statements.h"

namespace linkweft {

namespace {

using statement::Subject;

bool within(std::uint32_t statement, const statement::Question& question) {
  return statement == question.prompt || statement == question.field || statement == question.assignment;
}

std::string_view meaning_of(int error_number) {
  switch (error_number) {
    case error::invalid_argument: return "invalid argument";
    case error::overflow: return "overflow";
    case error::out_of_memory:
    case error::no_string_space: return "out of memory";
    case error::file_not_found: return "not found";
    case error::channel_not_open: return "not open";
    case error::channel_already_open: return "already open";
    case error::device_failure: return "device error";
    case error::disk_full: return "disk full";
    case error::bad_file_name: return "bad file name";
    case error::too_many_files: return "too many files open";
    case error::device_unavailable: return "device unavailable";
    case error::write_protected: return "write-protected";
    case error::drive_not_ready: return "drive not ready";
    case error::media_error: return "media error";
    case error::not_same_device: return "on another device";
    case error::access_denied: return "access denied";
    case error::path_not_found: return "path not found";
    default: return "failed";
  }
}

std::string_view name_of(Subject subject, const RunFiles& files) {
  using statement::Subject;
  switch (subject) {
    case Subject::destination: return files.destination;
    case Subject::report: return report_name;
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
  failure.words += failure.reason.empty() ? std::string(meaning_of(failure.error_number)) : failure.reason;
  return failure;
}

std::string stop_words(StopCause cause, std::uint32_t statement, const RunFiles& files) {
  std::string words(cause_words(cause));
  if (copies(statement))
    return words + " while appending " + std::string(files.source) + ", left without a count in " +
           std::string(report_name);
  if (statement == statement::close_source) return words + " after appending " + std::string(files.source);
  if (within(statement, statement::destination_question)) return words + " at the question for the destination";
  if (within(statement, statement::source_question)) return words + " at the question for a source";
  return words + " at pgm-ctr: " + std::to_string(statement);
}

}  // namespace linkweft
