#pragma once
// Running the real linkweft under a pseudo-terminal: its first screen, and
// what the terminal must hold after it has gone.

#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace linkweft::testing {

// Options for linkweft on a terminal of `rows` x `columns`, in the current
// directory. Standard error goes to /dev/null: the line it says a failure
// or a stop in has tests of its own (set stderr_path empty for the
// terminal).
PtyOptions linkweft_on(int rows, int columns, std::vector<std::pair<std::string, std::string>> environment = {});

// Row `row` of the first screen on 80 columns, as its cells hold it: the
// banner, the help text and the destination prompt on rows 1 to 14, every
// other row blank.
std::string first_screen_cells(int row);
// The same as the terminal's text reads it, without its trailing blanks.
std::string first_screen_row(int row);

// Waits until the destination prompt waits for its reply (80 columns).
bool wait_for_destination_prompt(PtySession& session);

// Waits until a source prompt waits for its reply on `reply_row` (80
// columns, the prompt on the row above).
bool wait_for_source_prompt(PtySession& session, int reply_row,
                            std::chrono::milliseconds timeout = PtySession::default_timeout);

// Types `reply` and Enter, then waits until `row` shows `text` with the
// cursor shown at column 1 of `cursor_row`.
bool answer(PtySession& session, const std::string& reply, int row, const std::string& text, int cursor_row);

// The worked example, on a program waiting at its destination prompt (80x25,
// in the current directory): makes part1.dat (1000 bytes) and part2.dat (16),
// joins them onto joined.bin, checking each screen on the way, then the exit
// status 0, the report and the destination byte for byte, and the terminal
// left clean with the last screen on it.
void expect_worked_example(PtySession& session);

// Checks the fatal error line on `row`: `text` in light grey on black, the
// row above it left empty.
void expect_error_line(const PtySession& session, int row, const std::string& text);

// The indented lines of the README under the line `heading` (such as "##
// Scripted use"), as a shell gets them: its example.
std::string readme_example(const std::string& heading);

// The modes of a pseudo-terminal nobody has touched yet.
termios fresh_terminal_modes();

// Whether two sets of terminal modes are the same in every field that matters.
bool same_modes(const termios& a, const termios& b);

// Checks what a program leaves on its way out when the writer's cursor stood
// at (`writer_row`, `writer_column`): the cursor shown there if that is
// column 1, else at the start of the next line (the terminal scrolled on its
// bottom row), attributes back to the defaults (a character written now has
// default colours), the alternate screen never used, and the modes as a
// fresh terminal has them.
void expect_clean_terminal(PtySession& session, int writer_row, int writer_column);

}  // namespace linkweft::testing
