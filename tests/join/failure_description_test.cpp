// A failure or a stop in words: the file each statement works on, what it
// does, and why it could not.

#include "join/failure_description.h"

#include <gtest/gtest.h>

#include <string>

#include "join/statements.h"

namespace linkweft {
namespace {

const RunFiles files{"film.mkv", "film.mkv.023"};

TEST(FailureDescription, NamesTheFileOfTheStatementWhatItDoesAndWhy) {
  struct Case {
    const statement::Statement& statement;
    int error_number;
    Reason reason;
    std::string subject;
    std::string words;
  };
  // With a reason from the call, and without one: the number's own.
  const Case cases[] = {
      {statement::open_source, error::access_denied, Reason::permission_denied, "film.mkv.023",
       "cannot open: Permission denied"},
      {statement::open_source, error::access_denied, Reason::is_a_directory, "film.mkv.023",
       "cannot open: Is a directory"},
      {statement::open_destination, error::access_denied, Reason::is_a_directory, "film.mkv",
       "cannot open: Is a directory"},
      {statement::read_source, error::media_error, Reason::none, "film.mkv.023", "cannot read: Input/output error"},
      {statement::write_destination, error::disk_full, Reason::quota_exceeded, "film.mkv",
       "cannot write: Disk quota exceeded"},
      {statement::close_destination, error::media_error, Reason::none, "film.mkv",
       "cannot be saved to its disk: Input/output error"},
      {statement::write_count, error::disk_full, Reason::none, "report.txt", "cannot write: No space left on device"},
      {statement::open_report, error::too_many_files, Reason::none, "report.txt", "cannot open: Too many open files"},
      {statement::store_closing_number, error::overflow, Reason::none, "", "the last reply: Number too large"},
      {statement::destination_question.field, error::no_string_space, Reason::none, "",
       "the destination's name: Cannot allocate memory"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.statement.value);
    const FatalError failure =
        described(FatalError{row.error_number, row.statement, {}, {}, row.reason}, files, &row.statement);
    EXPECT_EQ(failure.subject, row.subject);
    EXPECT_EQ(failure.words, row.words);
    EXPECT_EQ(failure.error_number, row.error_number);
  }
}

TEST(FailureDescription, KeepsTheWordsAFailureCameWith) {
  const FatalError failure =
      described(FatalError{error::file_not_found, statement::open_source, "film.mkv.003", "missing from its set"},
                files, &statement::open_source);
  EXPECT_EQ(failure.subject, "film.mkv.003");
  EXPECT_EQ(failure.words, "missing from its set");
}

TEST(FailureDescription, AStatementWhoseRowIsNotKnownIsTheLastReplys) {
  const FatalError failure = described(FatalError{error::overflow, 9999, {}, {}, {}}, files, &statement::open_source);
  EXPECT_EQ(failure.subject, "");
  EXPECT_EQ(failure.words, "the last reply: Number too large");
}

TEST(StopWords, TellWhatStoppedTheRunAndWhere) {
  struct Case {
    StopCause cause;
    std::uint32_t statement;
    std::string words;
  };
  const Case cases[] = {
      {StopCause::interrupt, statement::source_question.field, "interrupted at the question for a source"},
      {StopCause::hang_up, statement::destination_question.field, "hung up at the question for the destination"},
      {StopCause::termination, statement::write_destination,
       "terminated while appending film.mkv.023, left without a count in report.txt"},
      {StopCause::interrupt, statement::read_source,
       "interrupted while appending film.mkv.023, left without a count in report.txt"},
      {StopCause::interrupt, statement::close_source, "interrupted after appending film.mkv.023"},
  };
  for (const Case& row : cases) EXPECT_EQ(stop_words(row.cause, row.statement, files), row.words);
}

}  // namespace
}  // namespace linkweft
