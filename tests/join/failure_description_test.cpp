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
    std::string reason;
    std::string subject;
    std::string words;
  };
  const Case cases[] = {
      {statement::open_source, error::access_denied, "Permission denied", "film.mkv.023",
       "cannot open: Permission denied"},
      {statement::read_source, error::media_error, "", "film.mkv.023", "cannot read: media error"},
      {statement::write_destination, error::disk_full, "No space left on device", "film.mkv",
       "cannot write: No space left on device"},
      {statement::close_destination, error::media_error, "", "film.mkv", "cannot be saved to its disk: media error"},
      {statement::write_count, error::disk_full, "", "report.txt", "cannot write: disk full"},
      {statement::open_report, error::too_many_files, "", "report.txt", "cannot open: too many files open"},
      {statement::store_closing_number, error::overflow, "", "", "the last reply: overflow"},
      {statement::destination_question.field, error::no_string_space, "", "", "the destination's name: out of memory"},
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
  EXPECT_EQ(failure.words, "the last reply: overflow");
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
