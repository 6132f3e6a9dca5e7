// The frame around the dialogue, in-process: every way out, the error line
// with its number and program-counter value, and the exit status.

#include "join/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "join/dialogue_texts.h"
#include "support/child_process.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::file_exists;
using testing::FileCall;
using testing::pattern;
using testing::read_file;
using testing::write_file;

const std::string header = "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n";

std::string error_line(int number, int program_counter) {
  return "Error " + std::to_string(number) + "  at pgm-ctr: " + std::to_string(program_counter) + " ";
}

// The last non-blank row of the final screen, where the error line stands,
// with the blanks after its text restored up to the cursor.
std::string last_line(const testing::ProgramRun& run) {
  std::string text = run.screen_text();
  text.pop_back();
  std::string line = text.substr(text.rfind('\n') + 1);
  if (run.display.cursor.column > static_cast<int>(line.size()))
    line.resize(static_cast<std::size_t>(run.display.cursor.column - 1), ' ');
  return line;
}

TEST(ErrorLine, ShowsNumberAndValueInLightGreyOnARowOfItsOwn) {
  testing::ProgramRun run;
  run.keys.line("d").line("nowhere/part.dat");
  EXPECT_EQ(run.run(), 76);
  // The reply's row ended, then one more new line: an empty row between.
  EXPECT_EQ(run.row(16).substr(0, 17), "nowhere/part.dat ");
  EXPECT_EQ(run.row(17), std::string(80, ' '));
  EXPECT_EQ(run.row(18), error_line(76, 311) + std::string(80 - 26, ' '));
  for (int c = 1; c <= 26; ++c) EXPECT_EQ(run.display.shown.at(18, c).attribute, 0x07) << c;
  EXPECT_EQ(run.display.cursor, (CursorState{18, 27, true}));
  EXPECT_EQ(read_file("report.txt"), header + "nowhere/part.dat");
  EXPECT_FALSE(file_exists("nowhere"));
}

TEST(ErrorLine, ScrollsFromRow24) {
  testing::ProgramRun run;
  run.keys.line("d");
  for (int i = 0; i < 5; ++i) run.keys.line("empty" + std::to_string(i));
  run.keys.line("no/such");
  EXPECT_EQ(run.run(), 76);
  EXPECT_EQ(run.display.cursor.row, 24);
  EXPECT_EQ(run.row(24).substr(0, 26), error_line(76, 311));
  EXPECT_EQ(run.row(23), std::string(80, ' '));
}

// Each failing operation of the dialogue, made to fail through the seam, ends
// with its error number at its program-counter value; the files hold what
// was written before. The pieces of a report line go in one write: a write
// that takes only part of them, then a refusal, names the piece it stopped
// in.
TEST(FatalErrors, EachOperationShowsItsValue) {
  struct Case {
    const char* what;
    FileCall call;
    int nth;  // the nth such call from the start of the run
    int refusal;
    int error_number;
    int program_counter;
    std::string report;  // "-" when no report may exist
    int taken = -1;      // when set, the nth write takes this many bytes and the next is refused
  };
  const std::string source_line = "s 3 bytes\r\n";
  const Case cases[] = {
      {"destination open", FileCall::open, 1, error::access_denied, 75, 136, "-"},
      {"destination open, read-only medium", FileCall::open, 1, error::write_protected, 70, 136, "-"},
      {"destination open, too many files", FileCall::open, 1, error::too_many_files, 67, 136, "-"},
      {"report open", FileCall::open, 2, error::access_denied, 75, 161, "-"},
      {"first label", FileCall::write, 1, error::disk_full, 61, 174, ""},
      {"first label, part of it", FileCall::write, 1, error::disk_full, 61, 174, "NAME OF", 7},
      {"destination name", FileCall::write, 1, error::media_error, 72, 181, "NAME OF DESTINATION FILE:", 25},
      {"its line end", FileCall::write, 1, error::disk_full, 61, 183, "NAME OF DESTINATION FILE:d", 26},
      {"second label", FileCall::write, 1, error::disk_full, 61, 196, "NAME OF DESTINATION FILE:d\r\n", 28},
      {"its line end", FileCall::write, 1, error::disk_full, 61, 198,
       "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:", 43},
      {"its line end, part of it", FileCall::write, 1, error::disk_full, 61, 198,
       "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r", 44},
      {"source name", FileCall::write, 2, error::disk_full, 61, 226, header},
      {"source open", FileCall::open, 3, error::too_many_files, 67, 311, header + "s"},
      {"byte read", FileCall::read, 1, error::media_error, 72, 419, header + "s"},
      {"byte write", FileCall::write, 3, error::disk_full, 61, 438, header + "s"},
      {"byte write, file too large", FileCall::write, 3, error::disk_full, 61, 438, header + "s"},
      {"count", FileCall::write, 4, error::disk_full, 61, 368, header + "s"},
      {"bytes", FileCall::write, 4, error::disk_full, 61, 375, header + "s 3 ", 3},
      {"line end", FileCall::write, 4, error::disk_full, 61, 377, header + "s 3 bytes", 8},
      {"source close", FileCall::close, 1, error::media_error, 72, 385, header + source_line},
      {"destination close", FileCall::close, 2, error::media_error, 72, 249, header + source_line},
      {"report close", FileCall::close, 3, error::media_error, 72, 255, header + source_line},
      {"destination flush", FileCall::flush, 1, error::media_error, 72, 249, header + source_line},
      {"destination flush, disk full", FileCall::flush, 1, error::disk_full, 61, 249, header + source_line},
      {"report flush", FileCall::flush, 2, error::media_error, 72, 255, header + source_line},
  };
  for (const Case& c : cases) {
    testing::ProgramRun run;
    write_file("S", "abc");
    run.files.fail_call(FileCall::copy, error::not_same_device);  // bytes go by read and write
    if (c.taken >= 0) {
      run.files.shorten_write(static_cast<std::size_t>(c.taken), c.nth);
      run.files.fail_call(c.call, c.refusal, c.nth + 1);
    } else {
      run.files.fail_call(c.call, c.refusal, c.nth);
    }
    run.keys.line("d").line("s").line("").line("");
    EXPECT_EQ(run.run(), c.error_number) << c.what;
    EXPECT_EQ(last_line(run), error_line(c.error_number, c.program_counter)) << c.what;
    if (c.report == "-")
      EXPECT_FALSE(file_exists("report.txt")) << c.what;
    else
      EXPECT_EQ(read_file("report.txt"), c.report) << c.what;
  }
}

TEST(FatalErrors, ShortWriteOfDestinationKeepsWhatFitted) {
  testing::ProgramRun run;
  write_file("S", pattern(10'000));
  run.files.fail_call(FileCall::copy, error::not_same_device);
  run.files.shorten_write(4096, 3);                           // the copy's first write: 4096 bytes go
  run.files.fail_call(FileCall::write, error::disk_full, 4);  // then the disk is full
  run.keys.line("d").line("s").line("").line("");
  EXPECT_EQ(run.run(), 61);
  EXPECT_EQ(last_line(run), error_line(61, 438));
  EXPECT_EQ(read_file("d"), pattern(4096));
  EXPECT_EQ(read_file("report.txt"), header + "s");
}

TEST(FatalErrors, InKernelCopyFailureIsReportedByTheCallItCameFrom) {
  for (const auto& [refusal, read_fails, number, program_counter] :
       {std::tuple{error::media_error, true, 72, 419}, {error::disk_full, false, 61, 438}}) {
    testing::ProgramRun run;
    write_file("S", pattern(5000));
    run.files.fail_call(FileCall::copy, refusal);
    run.files.fail_call(read_fails ? FileCall::read : FileCall::write, refusal, read_fails ? 1 : 3);
    run.keys.line("d").line("s").line("").line("");
    EXPECT_EQ(run.run(), number);
    EXPECT_EQ(last_line(run), error_line(number, program_counter));
  }
}

TEST(FatalErrors, OverflowAtTheLastQuestion) {
  for (const char* reply : {"1E+39", "-1E39", "3.4028235677973367E38"}) {
    testing::ProgramRun run;
    run.keys.line("d").line("").line(reply);
    EXPECT_EQ(run.run(), 6) << reply;
    EXPECT_EQ(last_line(run), error_line(6, 283)) << reply;
    EXPECT_EQ(read_file("report.txt"), header) << reply;
  }
}

TEST(FatalErrors, AllChannelsAreClosedInOpeningOrderAfterAFailure) {
  testing::ProgramRun run;
  write_file("S", "abc");
  run.files.fail_call(FileCall::copy, error::not_same_device);
  run.files.fail_call(FileCall::write, error::disk_full, 3);
  run.keys.line("d").line("s");
  run.run();
  EXPECT_EQ(run.files.calls_made(FileCall::close), 3) << "destination, report and source";
}

// Bytes that cannot be flushed may be lost: however the run ends, it ends
// with the flush's error line and number, and DONE! is never shown.
TEST(DurableClose, FailedFlushOnEveryWayOut) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;  // then the keyboard ends: a break
    int failing_flush;                 // the nth flush of the run
    int error_number;
    int program_counter;
    int files_opened;  // and so closed
  };
  const Case cases[] = {
      {"destination at the end of the dialogue", {"d", "s", "", ""}, 1, 72, 249, 3},
      {"report at the end of the dialogue", {"d", "s", "", ""}, 2, 72, 255, 3},
      {"destination after a break", {"d", "s"}, 1, 72, 249, 3},
      {"report after a break", {"d", "s"}, 2, 61, 255, 3},
      {"a source the run created", {"d", "new", "", ""}, 1, 72, 385, 3},
      {"after another failure: the first is told", {"d", "no/such"}, 1, 76, 311, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramRun run;
    write_file("S", "abc");
    run.files.fail_call(FileCall::flush, c.error_number == 61 ? error::disk_full : error::media_error, c.failing_flush);
    for (const std::string& reply : c.replies) run.keys.line(reply);
    EXPECT_EQ(run.run(), c.error_number);
    EXPECT_EQ(last_line(run), error_line(c.error_number, c.program_counter));
    EXPECT_EQ(run.screen_text().find(texts::closing_message), std::string::npos);
    EXPECT_EQ(run.files.calls_made(FileCall::close), c.files_opened);
  }
}

TEST(Break, AtAPromptEndsWithFilesClosedAndNoMessage) {
  testing::ProgramRun run;
  write_file("S", "abc");
  run.keys.line("d").line("s").type("typed ahead");  // then the keyboard ends: a break
  EXPECT_EQ(run.run(), shell_break_statuses.interrupt);
  EXPECT_EQ(read_file("report.txt"), header + "s 3 bytes\r\n");
  EXPECT_EQ(read_file("d"), "abc");
  EXPECT_EQ(run.files.calls_made(FileCall::close), 3);
  EXPECT_EQ(run.display.cursor.visible, true);
  EXPECT_EQ(last_line(run).substr(0, 11), "typed ahead") << "no message";
}

// The status tells a complete join from one broken off: before DONE! each
// cause of the break has the host's status (here a shell's, and Windows'
// one status for all), a script that ran out 3; from DONE! on, 0.
TEST(Break, StatusTellsWhetherTheJoinWasComplete) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // then the break
    int interrupt;
    int hang_up;
    int keys_ran_out;
  };
  const Case cases[] = {
      {"at the destination question", {}, 130, 129, 3},
      {"at the first source question", {"d"}, 130, 129, 3},
      {"after a source", {"d", "s"}, 130, 129, 3},
      {"at the last question, after DONE!", {"d", "s", ""}, 0, 0, 0},
  };
  constexpr BreakStatuses windows_like{-1073741510, -1073741510};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::pair<BreakCause, int> causes[] = {{BreakCause::interrupt, c.interrupt},
                                                 {BreakCause::hang_up, c.hang_up},
                                                 {BreakCause::keys_ran_out, c.keys_ran_out}};
    for (const auto& [cause, status] : causes) {
      for (const BreakStatuses& statuses : {shell_break_statuses, windows_like}) {
        testing::ProgramRun run;
        write_file("S", "abc");
        for (const std::string& reply : c.replies) run.keys.line(reply);
        run.keys.break_at_end = cause;
        const bool host_status = status != 0 && cause != BreakCause::keys_ran_out;
        const int expected = !host_status                     ? status
                             : cause == BreakCause::interrupt ? statuses.interrupt
                                                              : statuses.hang_up;
        EXPECT_EQ(run_program(run.host_with(run.keys, run.files, statuses)), expected) << static_cast<int>(cause);
      }
    }
  }
}

// After DONE! the files are closed; a failure at the last question still
// tells its number.
TEST(Break, AfterDoneAFailureStillGivesItsNumber) {
  testing::ProgramRun run;
  run.keys.line("d").line("").line("1E+39");
  EXPECT_EQ(run.run(), error::overflow);
}

BreakCause cause_taken() {
  try {
    take_break();
  } catch (const BreakTaken& taken) {
    return taken.cause;
  }
  ADD_FAILURE() << "take_break returned";
  return BreakCause::interrupt;
}

TEST(Break, FirstCauseStandsUntilTaken) {
  set_pending_break(BreakCause::hang_up);
  set_pending_break(BreakCause::interrupt);
  EXPECT_EQ(cause_taken(), BreakCause::hang_up);
  EXPECT_FALSE(break_pending());
  set_pending_break(BreakCause::keys_ran_out);
  EXPECT_EQ(cause_taken(), BreakCause::keys_ran_out);
}

// A signal that came while the program started is no less a break.
TEST(Break, PendingFromStartUpEndsTheRunAtOnce) {
  testing::ProgramRun run;
  set_pending_break();
  run.keys.line("d").line("").line("");
  EXPECT_EQ(run.run(), shell_break_statuses.interrupt);
  EXPECT_EQ(run.keys.waits, 0U);
  EXPECT_FALSE(file_exists("report.txt"));
}

TEST(Break, PendingAfterWaitDiscardsTypeAhead) {
  // A key source that reports a break on its first wait, with keys queued.
  struct BreakingKeys : KeySource {
    std::optional<Keystroke> wait_key() override {
      set_pending_break();
      return std::nullopt;
    }
    void discard_typeahead() override { ++discards; }
    int discards = 0;
  } keys;
  testing::ProgramRun run;
  EXPECT_EQ(run_program(run.host_with(keys, run.files)), shell_break_statuses.interrupt);
  clear_pending_break();
  EXPECT_EQ(keys.discards, 1);
  EXPECT_FALSE(file_exists("report.txt"));
}

// Plays the script, but asks for the termination at the `nth` wait.
class TerminatingKeys : public testing::ScriptedKeys {
 public:
  explicit TerminatingKeys(std::size_t nth) : nth_(nth) {}
  std::optional<Keystroke> wait_key() override {
    if (waits + 1 == nth_) {
      ++waits;
      set_pending_termination();
      return std::nullopt;
    }
    return ScriptedKeys::wait_key();
  }

 private:
  std::size_t nth_;
};

TEST(Termination, AtAPromptEndsWithItsStatusAndNoMessage) {
  testing::expect_in_child_process([] {
    testing::ProgramRun run;
    TerminatingKeys keys(3);  // "d", Enter, then the source question's wait
    keys.line("d").line("never taken");
    EXPECT_EQ(run_program(run.host_with(keys, run.files)), termination_status);
    EXPECT_EQ(read_file("report.txt"), header);
    EXPECT_EQ(run.files.calls_made(FileCall::close), 2);
    EXPECT_EQ(run.display.cursor, (CursorState{16, 1, true}));
    EXPECT_EQ(run.row(15), std::string(texts::source_prompt)) << "no error line after it";
    EXPECT_EQ(run.screen_text().find("Error"), std::string::npos);
  });
}

// A termination is to end at once: the disk is not waited for, so a flush
// that would fail is never made either.
TEST(Termination, LeavesTheWrittenBytesToTheSystemWithoutWaitingForTheFlush) {
  testing::expect_in_child_process([] {
    testing::ProgramRun run;
    write_file("S", "source bytes");
    TerminatingKeys keys(5);  // "d", "s", then the next source question
    keys.line("d").line("s").line("never taken");
    run.files.fail_call(FileCall::flush, error::media_error);
    EXPECT_EQ(run_program(run.host_with(keys, run.files)), termination_status);
    EXPECT_EQ(run.files.calls_made(FileCall::flush), 0);
    EXPECT_EQ(run.files.calls_made(FileCall::close), 3) << "source, destination and report";
    EXPECT_EQ(read_file("d"), "source bytes");
    EXPECT_EQ(read_file("report.txt"), header + "s 12 bytes\r\n");
    EXPECT_EQ(run.screen_text().find("Error"), std::string::npos);
  });
}

// Asks for the termination while the `nth` transfer of a copy goes on; that
// transfer still completes. Counts the bytes the transfers moved up to it.
class TerminatingTransfers : public testing::FaultFileSystem {
 public:
  TerminatingTransfers(FileSystem& real, int nth) : FaultFileSystem(real), nth_(nth) {}
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override {
    const bool in_flight = calls_made(FileCall::copy) + 1 == nth_;
    if (in_flight) set_pending_termination();
    const CallResult moved = FaultFileSystem::copy_range(from, from_offset, to, to_offset, count);
    if (moved > 0 && calls_made(FileCall::copy) <= nth_) moved_up_to_nth += static_cast<std::uint64_t>(moved);
    return moved;
  }
  std::uint64_t moved_up_to_nth = 0;

 private:
  int nth_;
};

TEST(Termination, DuringACopyEndsAfterTheTransferInFlight) {
  // More than two transfers whatever sizes they take: the first is a
  // mebibyte, the second at most sixteen times that.
  static constexpr std::uint64_t size = 20 << 20;
  for (const int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    testing::expect_in_child_process([nth] {
      testing::ProgramRun run;
      write_file("S", pattern(size));
      TerminatingTransfers files(run.real_files, nth);
      run.keys.line("d").line("s").line("").line("");
      EXPECT_EQ(run_program(run.host_with(run.keys, files)), termination_status);
      EXPECT_EQ(files.calls_made(FileCall::copy), nth) << "no transfer after the one in flight";
      const std::uint64_t kept = files.moved_up_to_nth;
      EXPECT_GT(kept, 0U);
      EXPECT_LT(kept, size);
      EXPECT_TRUE(read_file("d") == pattern(kept)) << "the destination holds " << read_file("d").size();
      EXPECT_EQ(read_file("report.txt"), header + "s") << "no count for a copy cut short";
      EXPECT_EQ(files.calls_made(FileCall::close), 3) << "source, destination and report";
      EXPECT_EQ(run.screen_text().find("Error"), std::string::npos);
    });
  }
}

TEST(Termination, AfterTheLastTransferEndsAtTheNextPrompt) {
  testing::expect_in_child_process([] {
    testing::ProgramRun run;
    write_file("S", pattern(3000));
    TerminatingTransfers files(run.real_files, 1);  // the whole source
    run.keys.line("d").line("s").line("").line("");
    EXPECT_EQ(run_program(run.host_with(run.keys, files)), termination_status);
    EXPECT_TRUE(read_file("d") == pattern(3000));
    EXPECT_EQ(read_file("report.txt"), header + "s 3000 bytes\r\n") << "the copy was over";
  });
}

// Breaks while the given transfers of a copy go on, counting the bytes the
// transfers moved up to the last of them.
class BreakingTransfers : public testing::FaultFileSystem {
 public:
  BreakingTransfers(FileSystem& real, std::vector<int> breaking) : FaultFileSystem(real), breaking_(breaking) {}
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override {
    const int nth = calls_made(FileCall::copy) + 1;
    if (std::find(breaking_.begin(), breaking_.end(), nth) != breaking_.end()) set_pending_break();
    const CallResult moved = FaultFileSystem::copy_range(from, from_offset, to, to_offset, count);
    if (moved > 0 && nth <= breaking_.back()) moved_up_to_last += static_cast<std::uint64_t>(moved);
    return moved;
  }
  std::uint64_t moved_up_to_last = 0;

 private:
  std::vector<int> breaking_;
};

// One break lets the copy finish and ends the run at the next prompt; a
// second during the same copy stops it after the transfer in flight.
TEST(BreakDuringACopy, OnceLetsItFinishTwiceStopsItNow) {
  static constexpr std::uint64_t size = 40 << 20;
  struct Case {
    std::vector<int> breaking;
    bool finished;
  };
  for (const Case& row : {Case{{1}, true}, Case{{1, 2}, false}}) {
    SCOPED_TRACE(::testing::PrintToString(row.breaking));
    testing::ProgramRun run;
    write_file("S", pattern(size));
    BreakingTransfers files(run.real_files, row.breaking);
    run.keys.line("d").line("s").line("").line("");
    EXPECT_EQ(run_program(run.host_with(run.keys, files)), shell_break_statuses.interrupt);
    clear_pending_break();
    if (row.finished) {
      EXPECT_TRUE(read_file("d") == pattern(size));
      EXPECT_EQ(read_file("report.txt"), header + "s " + std::to_string(size) + " bytes\r\n");
    } else {
      EXPECT_EQ(files.calls_made(FileCall::copy), row.breaking.back()) << "no transfer after the one in flight";
      EXPECT_LT(files.moved_up_to_last, size);
      EXPECT_TRUE(read_file("d") == pattern(files.moved_up_to_last))
          << "the destination holds " << read_file("d").size();
      EXPECT_EQ(read_file("report.txt"), header + "s") << "no count for a copy cut short";
    }
  }
}

TEST(StartUp, RefusedCheckShowsItsMessageAndExitsOne) {
  testing::ProgramRun run;
  run.survey.system_major_version = 1;
  run.keys.line("d");
  EXPECT_EQ(run.run(), startup_refused);
  EXPECT_EQ(run.row(1).substr(0, 24), "Requires DOS #2.XX/3.XX ");
  EXPECT_EQ(run.display.shown.at(1, 1).attribute, 0x0A);
  EXPECT_FALSE(run.display.cursor.visible);
  EXPECT_EQ(run.keys.waits, 0u);
  EXPECT_FALSE(file_exists("report.txt"));
}

TEST(StartUp, TooLittleMemory) {
  testing::ProgramRun run;
  run.survey.memory_available = 1000;
  EXPECT_EQ(run.run(), startup_refused);
  EXPECT_EQ(run.row(1).substr(0, 33), "Program too big to fit in memory ");
}

}  // namespace
}  // namespace linkweft
