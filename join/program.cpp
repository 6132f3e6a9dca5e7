#include "join/program.h"

#include <optional>

#include "console/line_reader.h"
#include "console/screen_writer.h"
#include "files/channels.h"
#include "files/number_text.h"
#include "frame/startup_checks.h"
#include "join/append_loop.h"
#include "join/channel_numbers.h"
#include "join/dialogue.h"
#include "join/failure_description.h"
#include "join/report.h"
#include "join/statements.h"
#include "join/verification.h"

namespace linkweft {

namespace {

constexpr std::uint8_t error_attribute = 0x07;

// Refused before the screen is set up: the message at the top-left corner,
// no line end, the cursor left alone.
int refuse_start(ScreenWriter& screen, std::string_view message) {
  screen.write_text(message);
  screen.flush();
  return startup_refused;
}

// Always on a fresh row, even from column 1, in light grey on black.
void show_error_line(ScreenWriter& screen, const FatalError& failure) {
  screen.set_attribute(error_attribute);
  screen.new_line();
  screen.write_text("Error");
  screen.write_text(format_number(failure.error_number));
  screen.write_text(" at pgm-ctr:");
  screen.write_text(format_number(failure.program_counter));
}

// The statement of a channel's close, for one that fails on the way out.
const statement::Statement& close_statement(int channel_number) {
  switch (channel_number) {
    case channel::destination: return statement::close_destination;
    case channel::report: return statement::close_report;
    default: return statement::close_source;
  }
}

// What broke the run off before DONE!, if anything did; a script's replies
// running out has words of its host's own.
std::optional<StopCause> stop_cause(const RunEnd& end) {
  if (end.termination_taken) return StopCause::termination;
  if (!end.break_taken || end.dialogue_complete) return std::nullopt;
  switch (*end.break_taken) {
    case BreakCause::interrupt: return StopCause::interrupt;
    case BreakCause::hang_up: return StopCause::hang_up;
    case BreakCause::keys_ran_out: break;
  }
  return std::nullopt;
}

}  // namespace

int run_program(const ProgramHost& host) {
  ScreenWriter screen(host.display);
  if (const auto refusal = failed_startup_check(host.survey)) return refuse_start(screen, *refusal);

  Channels channels(host.files);
  ReplyTyping typing(host.keys);
  LineReader reader(screen, typing);
  Report report(channels);
  ChosenProgress progress(host.progress_mode, host.progress, host.progress_lines);
  AppendLoop append(channels, report, progress.display(), host.threads, host.clock);
  Verification verification(host.files, host.threads, host.digests, progress.display(), host.clock, host.mend_memory);
  append.on_destination_written([&verification](std::uint64_t end) { verification.written_up_to(end); });
  Dialogue dialogue(screen, reader, typing, host.given, channels, report, append, host.files, verification);
  // What the command line's replies stand for is known before anything is
  // drawn, so that one that cannot stand leaves the screen as it was.
  const bool planned = dialogue.plan(host.keys_typed);
  if (dialogue.remark()) host.failure_line.tell_remark(*dialogue.remark());
  if (!planned) return command_line_refused;
  screen.initialise();
  RunEnd end = run_to_its_end([&] { dialogue.run(); });
  end.dialogue_complete = dialogue.reached_done();
  if (end.break_taken) typing.discard_typeahead();
  // A file that cannot be flushed has lost bytes: that is the run's failure
  // when it had none, whatever ended it. A termination is to end at once:
  // what was written stays with the system, which writes it in its time;
  // so does a break that came while the files were being closed.
  const auto closing = end.close_at_once ? Channels::Closing::at_once : Channels::Closing::flushed;
  // The row of the statement it failed at, for its words.
  const statement::Statement* failed_at = statement::entered_last();
  if (const auto refused = channels.close_all_channels(closing); refused && !end.failure) {
    failed_at = &close_statement(refused->channel);
    end.failure = FatalError{refused->error_number, failed_at->value, {}, {}, refused->reason};
  }
  if (end.failure) show_error_line(screen, *end.failure);
  screen.restore();
  const RunFiles files{dialogue.destination_name(), report.last_source(), report.path()};
  if (end.failure) {
    host.failure_line.tell(described(*end.failure, files, failed_at));
  } else if (const std::optional<StopCause> cause = stop_cause(end)) {
    host.failure_line.tell_stop(stop_words(*cause, current_statement(), files));
  }
  return exit_status(end, host.break_statuses);
}

}  // namespace linkweft
