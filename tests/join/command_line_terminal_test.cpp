// Started the way people start a joiner, on the real binary: one part on the
// command line joins its whole set into the set's name and waits at the last
// question; -o and sources from a script, with the statuses a script reads;
// keys typed while the arguments are replied kept for after them; and names
// pasted as a terminal pastes a dragged file, at either prompt.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/plain_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtyOptions;
using testing::PtySession;
using testing::read_file;
using testing::write_file;

std::string header_for(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

PtyOptions with_arguments(const std::vector<std::string>& arguments) {
  PtyOptions options = testing::linkweft_on(25, 80);
  options.command = {LINKWEFT_BINARY};
  options.command.insert(options.command.end(), arguments.begin(), arguments.end());
  return options;
}

void make_set() {
  write_file("film.mkv.001", "one ");
  write_file("film.mkv.002", "two ");
  write_file("film.mkv.003", "ten");
}

TEST(StartedWithArguments, OnePartJoinsItsSetIntoTheSetsNameAndWaitsAtTheLastQuestion) {
  testing::WorkDirectory directory;
  make_set();
  PtySession session(with_arguments({"film.mkv.002"}));
  ASSERT_TRUE(session.wait_for_text(20, std::string(texts::closing_message)));
  EXPECT_EQ(session.terminal().text(14), std::string(texts::destination_prompt) + "film.mkv");
  EXPECT_EQ(session.terminal().text(16), "film.mkv.002") << "the part as given";
  EXPECT_EQ(session.terminal().cursor_row(), 21) << "waiting at the last question";
  EXPECT_EQ(read_file("film.mkv"), "one two ten");
  EXPECT_EQ(read_file("report.txt"),
            header_for("film.mkv") + "film.mkv.001 4 bytes\r\nfilm.mkv.002 4 bytes\r\nfilm.mkv.003 3 bytes\r\n");
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
}

TEST(StartedWithArguments, WhereTheSetsNameIsTakenTheDestinationPromptWaits) {
  testing::WorkDirectory directory;
  make_set();
  write_file("film.mkv", "someone's own film.mkv");
  PtySession session(with_arguments({"film.mkv.001"}));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("joined\r");
  ASSERT_TRUE(session.wait_for_text(20, std::string(texts::closing_message)));
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("joined"), "one two ten");
  EXPECT_EQ(read_file("film.mkv"), "someone's own film.mkv");
}

TEST(StartedWithArguments, KeysTypedMeanwhileComeAfterTheArguments) {
  testing::WorkDirectory directory;
  write_file("a", "A");
  write_file("b", "B");
  PtySession session(with_arguments({"-o", "whole", "a", "b"}));
  session.send("\r");  // typed at once: the reply to the last question
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("whole"), "AB");
  EXPECT_EQ(session.terminal().text(22), std::string(texts::closing_message));
}

TEST(StartedWithArguments, FromAScriptTheStatusesAreTheDialogues) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string report;
  };
  const Case cases[] = {
      {"joined, the replies ending after DONE!",
       {"-o", "whole", "a", "b"},
       "",
       0,
       header_for("whole") + "a 1 bytes\r\nb 1 bytes\r\n"},
      {"a pattern that fits nothing", {"-o", "whole", "x.*"}, "", 53, header_for("whole") + "x.*"},
      {"the break among the replies", {"-o", "whole"}, "\x03", 130, header_for("whole")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::WorkDirectory directory;
    write_file("a", "A");
    write_file("b", "B");
    testing::PlainRunOptions options;
    options.arguments = row.arguments;
    options.input = row.input;
    const testing::PlainRun run = testing::run_plainly(options);
    EXPECT_EQ(run.exit_code, row.status) << run.errors;
    EXPECT_EQ(read_file("report.txt"), row.report);
  }
}

TEST(DroppedOnTheTerminal, APastedPathIsTakenAtEitherPrompt) {
  testing::WorkDirectory directory;
  std::filesystem::create_directory("My Films");
  write_file("My Films/part one", "the film");
  write_file("an old whole", "older bytes!");
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("'an old whole' \r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send("My\\ Films/part\\ one\r\r");
  ASSERT_TRUE(session.wait_for_text(20, std::string(texts::closing_message)));
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("an old whole"), "the filmtes!");
  EXPECT_EQ(read_file("report.txt"), header_for("an old whole") + "My Films/part one 8 bytes\r\n");
}

}  // namespace
}  // namespace linkweft
