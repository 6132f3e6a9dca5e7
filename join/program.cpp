#include "join/program.h"

#include "console/line_reader.h"
#include "console/screen_writer.h"
#include "files/channels.h"
#include "files/number_text.h"
#include "frame/startup_checks.h"
#include "join/append_loop.h"
#include "join/channel_numbers.h"
#include "join/dialogue.h"
#include "join/report.h"
#include "join/statements.h"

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
statement::Value close_statement(int channel_number) {
  switch (channel_number) {
    case channel::destination: return statement::close_destination;
    case channel::report: return statement::close_report;
    default: return statement::close_source;
  }
}

class NoProgressDisplay final : public ProgressDisplay {
 public:
  bool show_progress(std::string_view, std::uint64_t, std::uint64_t, double) override { return false; }
  void end_progress() override {}
};

}  // namespace

int run_program(Display& display, KeySource& keys, FileSystem& files, const MachineSurvey& survey,
                ProgressDisplay& progress, const BreakStatuses& break_statuses) {
  ScreenWriter screen(display);
  if (const auto refusal = failed_startup_check(survey)) return refuse_start(screen, *refusal);
  screen.initialise();

  Channels channels(files);
  LineReader reader(screen, keys);
  Report report(channels);
  AppendLoop append(channels, report, progress);
  Dialogue dialogue(screen, reader, channels, report, append, files);
  RunEnd end = run_to_its_end([&] { dialogue.run(); });
  end.dialogue_complete = dialogue.reached_done();
  if (end.break_taken) keys.discard_typeahead();
  // A file that cannot be flushed has lost bytes: that is the run's failure
  // when it had none, whatever ended it.
  if (const auto refused = channels.close_all_channels(); refused && !end.failure) {
    end.failure = FatalError{refused->error_number, close_statement(refused->channel)};
  }
  if (end.failure) show_error_line(screen, *end.failure);
  screen.restore();
  return exit_status(end, break_statuses);
}

int run_program(Display& display, KeySource& keys, FileSystem& files, const MachineSurvey& survey,
                const BreakStatuses& break_statuses) {
  NoProgressDisplay no_progress;
  return run_program(display, keys, files, survey, no_progress, break_statuses);
}

}  // namespace linkweft
