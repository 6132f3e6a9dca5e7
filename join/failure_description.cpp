#include "join/failure_description.h"

#include "join/statements.h"

namespace linkweft {

namespace {

enum class Subject { none, destination, report, source };

struct StatementWork {
  Subject subject;
  std::string_view doing;  // what could not be done
};

constexpr std::string_view report_name = "report.txt";

bool within(std::uint32_t statement, const statement::Question& question) {
  return statement == question.prompt || statement == question.field || statement == question.assignment;
}

bool writes_the_report(std::uint32_t statement) {
  using namespace statement;
  for (const Value value : {write_destination_label, write_destination_name, end_destination_line, write_sources_label,
                            end_sources_line, write_source_name, write_count, write_count_unit, end_source_line}) {
    if (statement == value) return true;
  }
  return false;
}

StatementWork work_of(std::uint32_t statement) {
  using namespace statement;
  if (writes_the_report(statement)) return {Subject::report, "cannot write"};
  switch (statement) {
    case open_destination: return {Subject::destination, "cannot open"};
    case open_report: return {Subject::report, "cannot open"};
    case close_destination: return {Subject::destination, "cannot be saved to its disk"};
    case close_report: return {Subject::report, "cannot be saved to its disk"};
    case check_destination: return {Subject::destination, "cannot be checked"};
    case open_source: return {Subject::source, "cannot open"};
    case start_copy:
    case position_source:
    case read_source: return {Subject::source, "cannot read"};
    case close_source: return {Subject::source, "cannot close"};
    case write_destination: return {Subject::destination, "cannot write"};
    default: break;
  }
  if (within(statement, destination_question)) return {Subject::none, "the destination's name"};
  if (within(statement, source_question)) return {Subject::none, "the source's name"};
  return {Subject::none, "the last reply"};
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

FatalError described(FatalError failure, const RunFiles& files) {
  if (!failure.words.empty()) return failure;
  const StatementWork work = work_of(failure.program_counter);
  failure.subject = std::string(name_of(work.subject, files));
  failure.words = std::string(work.doing) + ": ";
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
