/*
 * Builds the screen, channels, reader and dialogue on the host's devices, runs the dialogue and
 * turns the way it ended into an exit status. The handlers for a break, a fatal error and
 * exhausted memory return nothing themselves: control falls through to one shared ending that
 * closes the channels and restores the screen.
 */
#include "frame/program.h"

#include <new>

#include "console/line_reader.h"
#include "console/screen_writer.h"
#include "files/channels.h"
#include "files/number_text.h"
#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "join/append_loop.h"
#include "join/dialogue.h"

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

void report_fatal_error(ScreenWriter& screen, const FatalError& failure) {
  screen.set_attribute(error_attribute);
  screen.new_line();
  screen.write_text("Error");
  screen.write_text(format_number(failure.error_number));
  screen.write_text(" at pgm-ctr:");
  screen.write_text(format_number(failure.program_counter));
}

}  // namespace

int run_program(Display& display, KeySource& keys, FileSystem& files, const MachineSurvey& survey) {
  ScreenWriter screen(display);
  // Comes before initialise(), so a refused run opens no channels and has no screen set-up to
  // undo.
  if (const auto refusal = failed_startup_check(survey)) return refuse_start(screen, *refusal);
  screen.initialise();

  Channels channels(files);
  LineReader reader(screen, keys);
  AppendLoop append(channels, display);
  Dialogue dialogue(screen, reader, channels, append);
  int status = 0;
  try {
    dialogue.run();
  } catch (const BreakTaken&) {
    // status is still 0 here, so a break exits like the normal end.
    keys.discard_typeahead();
  } catch (const FatalError& failure) {
    report_fatal_error(screen, failure);
    status = failure.error_number;
  } catch (const std::bad_alloc&) {
    // bad_alloc carries no error number, so a FatalError is built from the current statement and
    // reported the same way.
    const FatalError failure{error::no_string_space, current_statement()};
    report_fatal_error(screen, failure);
    status = failure.error_number;
  }
  channels.close_all_channels();
  screen.restore();
  return status;
}

}  // namespace linkweft
