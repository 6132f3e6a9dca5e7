// A join broken off and resumed with --resume, in process: report.txt read
// back as its record, the counted sources passed over in the destination
// (never read again), the copy going on from the first source without a
// count, the report that of one whole run; and every run that would not
// continue the record refused with status 2 and nothing written.

#include "join/resume.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/ways_out.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::write_file;

std::string report_of(const std::string& destination, const std::string& lines) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n" + lines;
}

TEST(ResumeRecord, IsReadBackFromTheReportsBytes) {
  const std::optional<ResumeRecord> record =
      resume_record_of(report_of("film.mkv", "a 1000 bytes\r\nname  with blanks  7 bytes\r\nc"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->destination, "film.mkv");
  EXPECT_EQ(record->counted, (std::vector<ResumeCount>{{"a", 1000}, {"name  with blanks ", 7}}));
  EXPECT_EQ(record->in_flight, "c");
  EXPECT_EQ(record->total(), 1007u);
  const std::optional<ResumeRecord> between = resume_record_of(report_of("d", "a 0 bytes\r\n"));
  ASSERT_TRUE(between.has_value());
  EXPECT_FALSE(between->in_flight.has_value());
  for (const std::string& refused :
       {std::string(), std::string("NAME OF DESTINATION FILE:\r\nFILES APPENDED:\r\n"), report_of("d", "a bytes\r\n"),
        report_of("d", "a 12x bytes\r\n"), report_of("d", "a 12\r\n"), std::string("FILES APPENDED:\r\n")}) {
    EXPECT_FALSE(resume_record_of(refused).has_value()) << refused;
  }
}

const std::string a_bytes = testing::pattern(1000, 1);
const std::string b_bytes = testing::pattern(2000, 2);
const std::string c_bytes = testing::pattern(500, 3);
const std::string whole_report = report_of("out", "a 1000 bytes\r\nb 2000 bytes\r\nc 500 bytes\r\n");

struct StageCase {
  const char* label;
  std::string destination;         // as the broken run left it
  std::string lines;               // of its report after the header
  std::vector<std::string> typed;  // after the replayed replies
};

// Broken off in each stage, then resumed with --resume alone: a's bytes are
// changed since (its size kept), so a copy of it again would show.
TEST(Resume, GoesOnFromTheFirstSourceWithoutACount) {
  const StageCase cases[] = {
      {"before a source was named", "", "", {"a", "b", "c", ""}},
      {"before the first source", "", "a", {"b", "c", ""}},
      {"mid-source", a_bytes + b_bytes.substr(0, 700), "a 1000 bytes\r\nb", {"c", ""}},
      {"between sources", a_bytes + b_bytes, "a 1000 bytes\r\nb 2000 bytes\r\n", {"c", ""}},
  };
  for (const StageCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    write_file("a", a_bytes);
    write_file("b", b_bytes);
    write_file("c", c_bytes);
    write_file("out", row.destination);
    write_file("report.txt", report_of("out", row.lines));
    const bool a_counted = !row.destination.empty();
    if (a_counted) write_file("a", std::string(1000, 'A'));
    ProgramHost host = run.host_with(run.keys, run.files);
    host.given.resume = true;
    for (const std::string& reply : row.typed) run.keys.line(reply);
    run.keys.line("");
    ASSERT_EQ(run_program(host), 0) << run.screen_text();
    EXPECT_TRUE(read_file("out") == a_bytes + b_bytes + c_bytes) << "a copied again: " << !a_counted;
    EXPECT_EQ(read_file("report.txt"), whole_report);
  }
}

struct RefusalCase {
  const char* label;
  std::optional<std::string> destination;  // given
  std::vector<std::string> sources;        // given
  std::string report;                      // report.txt, or none when empty
  std::string b;                           // b's bytes now
  std::string out;                         // the destination
  std::string remark;
};

TEST(Resume, ARunThatWouldNotContinueTheRecordIsRefusedAndWritesNothing) {
  const std::string broken = report_of("out", "a 1000 bytes\r\nb 2000 bytes\r\nc");
  const std::string joined = a_bytes + b_bytes;
  const RefusalCase cases[] = {
      {"another destination",
       "other",
       {"a", "b", "c"},
       broken,
       b_bytes,
       joined,
       "--resume: report.txt is of the join into out, not other"},
      {"other first sources",
       "out",
       {"b", "a", "c"},
       broken,
       b_bytes,
       joined,
       "--resume: report.txt counts a where the command line gives b"},
      {"a source changed in size",
       std::nullopt,
       {},
       broken,
       b_bytes + "x",
       joined,
       "--resume: b is 2,001 bytes now; report.txt counts 2,000"},
      {"the destination cut short",
       std::nullopt,
       {},
       broken,
       b_bytes,
       joined.substr(0, 2999),
       "--resume: out holds fewer than the 3,000 bytes report.txt counts"},
      {"no report",
       std::nullopt,
       {},
       "",
       b_bytes,
       joined,
       "--resume: report.txt cannot be read, so there is no join to resume"},
      {"no report of a join",
       std::nullopt,
       {},
       "notes\r\n",
       b_bytes,
       joined,
       "--resume: report.txt is no report of a join"},
  };
  for (const RefusalCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    write_file("a", a_bytes);
    write_file("b", row.b);
    write_file("c", c_bytes);
    write_file("out", row.out);
    if (!row.report.empty()) write_file("report.txt", row.report);
    ProgramHost host = run.host_with(run.keys, run.files);
    host.given.resume = true;
    host.given.destination = row.destination;
    host.given.sources = row.sources;
    EXPECT_EQ(run_program(host), command_line_refused);
    EXPECT_EQ(run.failure_line.remarks, (std::vector<std::string>{row.remark}));
    EXPECT_TRUE(read_file("out") == row.out) << "the destination untouched";
    if (!row.report.empty()) {
      EXPECT_EQ(read_file("report.txt"), row.report) << "the record untouched";
    }
  }
}

// A pattern's set broken off in its second part, resumed alone: its first
// part stands for the set again, and the proof beside it checks the whole,
// the counted stretch read back from the destination: a byte of it spoilt
// since is found.
TEST(Resume, ASetGoesOnAsItsPatternTookItAndIsProvenWhole) {
  const std::string parts[] = {testing::pattern(1000, 4), testing::pattern(1000, 5), testing::pattern(400, 6)};
  for (const bool spoilt : {false, true}) {
    SCOPED_TRACE(spoilt ? "the counted stretch spoilt" : "as the broken run left it");
    testing::ProgramRun run;
    for (int i = 0; i < 3; ++i) write_file("film.00" + std::to_string(i + 1), parts[i]);
    const std::unique_ptr<Digest> sha256 = run.digests.start(DigestKind::sha256);
    sha256->add(parts[0] + parts[1] + parts[2]);
    write_file("film.sha256", sha256->hex() + "  film\n");
    std::string first = parts[0];
    if (spoilt) first[10] = '!';
    write_file("film", first + parts[1].substr(0, 300));
    write_file("report.txt", report_of("film", "film.001 1000 bytes\r\nfilm.002"));
    ProgramHost host = run.host_with(run.keys, run.files);
    host.given.resume = true;
    run.keys.line("").line("");
    const int status = run_program(host);
    EXPECT_EQ(read_file("report.txt"),
              report_of("film", "film.001 1000 bytes\r\nfilm.002 1000 bytes\r\nfilm.003 400 bytes\r\n"));
    EXPECT_TRUE(read_file("film") == first + parts[1] + parts[2]);
    if (spoilt) {
      EXPECT_EQ(status, error::media_error) << run.screen_text();
    } else {
      EXPECT_EQ(status, 0) << run.screen_text();
      EXPECT_NE(run.screen_text().find("film.sha256: OK"), std::string::npos) << run.screen_text();
    }
  }
}

}  // namespace
}  // namespace linkweft
