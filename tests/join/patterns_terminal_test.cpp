// A pattern at the source prompt, on the real binary: on a terminal read
// back through libvterm, and from a script without one. The parts are
// joined byte for byte as cat joins them in natural order, each reported
// on a line of its own; a pattern that matches nothing ends the run with
// error 53 and creates nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/fault_injection.h"
#include "support/linkweft_session.h"
#include "support/plain_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::names_here;
using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;

// The parts in natural order, each of a size and bytes of its own, written
// to the disk in reverse.
struct Parts {
  std::vector<std::string> names;

  std::string bytes_of(std::size_t i) const { return testing::pattern(1000 + 311 * i, static_cast<unsigned>(i)); }

  void write() const {
    for (std::size_t i = names.size(); i-- > 0;) write_file(names[i], bytes_of(i));
  }
  // What cat of the parts, in order, writes.
  std::string concatenated() const {
    std::string bytes;
    for (std::size_t i = 0; i < names.size(); ++i) bytes += bytes_of(i);
    return bytes;
  }
  // The report of a join of them onto `destination`, each typed.
  std::string report(const std::string& destination) const {
    std::string text = "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      text += names[i] + " " + std::to_string(bytes_of(i).size()) + " bytes\r\n";
    }
    return text;
  }
};

Parts numbered(const std::string& stem, int count, int width) {
  return Parts{testing::numbered_names(stem, count, width)};
}

struct PatternCase {
  const char* title;
  Parts parts;
  std::string pattern;
};

void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.title; }

class PatternOnTerminal : public ::testing::TestWithParam<PatternCase> {
 protected:
  PatternOnTerminal() : session(testing::linkweft_on(25, 80)) {}

  testing::WorkDirectory directory;
  PtySession session;
};

INSTANTIATE_TEST_SUITE_P(Parts, PatternOnTerminal,
                         ::testing::Values(PatternCase{"TwelveUnpadded", numbered("x.", 12, 0), "x.*"},
                                           PatternCase{"TwelvePadded", numbered("x.", 12, 3), "x.0*"},
                                           PatternCase{"QuestionMarks", numbered("x.", 12, 3), "x.0??"},
                                           PatternCase{"InASubdirectory", numbered("parts/x.", 12, 0), "parts/x.*"}),
                         [](const auto& p) { return std::string(p.param.title); });

// The dialogue shows the pattern as typed and asks for the next source on
// the row below, as after any reply.
TEST_P(PatternOnTerminal, JoinsLikeCatOfThePartsInOrderWithTheExactReport) {
  const PatternCase& c = GetParam();
  std::filesystem::create_directory("parts");
  c.parts.write();
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("whole\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send(c.pattern + "\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  const VirtualTerminal& screen = session.terminal();
  EXPECT_EQ(screen.text(16), c.pattern);
  EXPECT_EQ(screen.text(17), std::string(texts::source_prompt));
  EXPECT_EQ(screen.bells(), 0);
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_TRUE(read_file("whole") == c.parts.concatenated());
  EXPECT_EQ(read_file("report.txt"), c.parts.report("whole"));
}

// The destination fits the pattern, and so does a directory: neither is
// taken, nor is report.txt by "*".
TEST(PatternAmongItsOwnFiles, TakesNeitherTheDestinationNorTheReportNorADirectory) {
  testing::WorkDirectory directory;
  const Parts parts = numbered("x.", 3, 0);
  parts.write();
  write_file("x.all", "older bytes of the destination");
  std::filesystem::create_directory("x.dir");
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("x.all\rx.*\r*\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_TRUE(read_file("x.all") == parts.concatenated() + parts.concatenated());
  const std::string part_lines = parts.report("x.all").substr(parts.report("x.all").find("x.1 "));
  EXPECT_EQ(read_file("report.txt"), parts.report("x.all") + part_lines);
}

// As a source that cannot be opened: its error line, the report ending
// with the pattern, no file made for it.
TEST(PatternMatchingNothing, EndsWithError53AndCreatesNothing) {
  testing::WorkDirectory directory;
  std::filesystem::create_directory("x.dir");
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("whole\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send("x.*\r");
  EXPECT_EQ(session.wait_exit().code, 53) << session.dump();
  const std::string error_line = "Error 53  at pgm-ctr: 311";
  testing::expect_error_line(session, 18, error_line);
  EXPECT_EQ(session.terminal().text(16), "x.*");
  EXPECT_EQ(names_here(), (std::set<std::string>{"report.txt", "whole", "x.dir"}));
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:whole\r\nFILES APPENDED:\r\nx.*");
  testing::expect_clean_terminal(session, 18, static_cast<int>(error_line.size()) + 2);
}

// The copy of the second part held until its progress shows on row 25: the
// part, its place in the set and the set's bytes.
TEST(PatternProgress, NamesThePartInProgress) {
  testing::WorkDirectory directory;
  write_file("x.1", "small");
  const std::string big = testing::pattern(20 << 20);
  write_file("x.2", big);
  testing::PauseFifo pause(directory.path() + "/held");
  const testing::FaultPlan plan{.file = "x.2", .after_bytes = 1 << 20, .pause_fifo = pause.path(), .pauses = 2};
  PtySession session(testing::with_faults(testing::linkweft_on(25, 80), plan));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("whole\rx.*\r");
  ASSERT_TRUE(pause.wait_held(session));
  // Past the second the progress waits for before it shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  session.signal(SIGUSR1);
  ASSERT_TRUE(pause.wait_held(session));
  const std::string named = "x.2 (2 of 2): ";
  ASSERT_TRUE(session.wait_for([&](const VirtualTerminal& t) { return t.text(25).starts_with(named); }));
  EXPECT_NE(session.terminal().text(25).find(" of 21.0 MB"), std::string::npos) << "the set's 5 + 20971520 bytes";
  EXPECT_EQ(session.terminal().text(16), "x.*") << "the dialogue shows the pattern";
  session.signal(SIGUSR1);
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  EXPECT_EQ(session.terminal().text(25), "");
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_TRUE(read_file("whole") == "small" + big);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:whole\r\nFILES APPENDED:\r\nx.1 5 bytes\r\nx.2 " +
                                         std::to_string(big.size()) + " bytes\r\n");
}

// From a script with no terminal: the same join, the transcript showing
// the pattern as the reply.
TEST(PatternFromAScript, JoinsWithoutATerminal) {
  testing::WorkDirectory directory;
  const Parts parts = numbered("x.", 12, 3);
  parts.write();
  const testing::PlainRun run = testing::run_plainly({.input = "whole\nx.0*\n\n\n"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(read_file("whole") == parts.concatenated());
  EXPECT_EQ(read_file("report.txt"), parts.report("whole"));
  EXPECT_NE(run.output.find(std::string(texts::source_prompt) + "\nx.0*\n" + std::string(texts::source_prompt)),
            std::string::npos)
      << run.output;
  const testing::PlainRun missing = testing::run_plainly({.input = "other\ny.*\n\n\n"});
  EXPECT_EQ(missing.exit_code, 53);
  EXPECT_FALSE(testing::file_exists("y.*"));
}

// The README's example of a split file, as written there, over 47 parts.
TEST(ReadmeSplitExample, JoinsTheFortySevenParts) {
  const std::string script = testing::readme_example("## Split files");
  ASSERT_NE(script.find("| linkweft"), std::string::npos) << "no example found:\n" << script;
  testing::WorkDirectory directory;
  const Parts parts = numbered("film.mkv.", 47, 3);
  parts.write();
  const std::string path = std::filesystem::path(LINKWEFT_BINARY).parent_path().string() + ":" + std::getenv("PATH");
  const testing::PlainRun run =
      testing::run_plainly({.command = {"/bin/sh", "-c", script}, .environment = {{"PATH", path}}});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(read_file("film.mkv") == parts.concatenated());
  EXPECT_EQ(read_file("report.txt"), parts.report("film.mkv"));
  EXPECT_NE(read_file("join.log").find("film.mkv.0*"), std::string::npos);
}

}  // namespace
}  // namespace linkweft
