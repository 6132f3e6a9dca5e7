#pragma once
// The program without a console (started detached, or under a service):
// keys come from the standard input, decoded as the terminal host decodes a
// terminal's bytes, and the screen goes to the standard output as the
// terminal host draws it, in terminal escape sequences.

#include <windows.h>

#include <optional>
#include <string_view>

#include "console/display.h"
#include "console/key_source.h"
#include "host/posix/key_decoder.h"
#include "host/posix/terminal_presenter.h"
#include "host/windows/progress_pacing.h"

namespace linkweft {

class StreamKeySource : public KeySource {
 public:
  // Reads `input`: a file, a pipe or a character device.
  explicit StreamKeySource(HANDLE input);

  // The next keystroke, blocking in the system until bytes come. An ESC
  // that nothing follows within a short pause (on a pipe) or at once (on a
  // file) is the Esc key. At the end of the input the pending break is set
  // and nothing is returned, as then every time.
  std::optional<Keystroke> wait_key() override;

  // Drops the bytes waiting in a pipe, or the rest of a file.
  void discard_typeahead() override;

 private:
  // Whether more bytes can be read within the escape pause.
  bool more_comes_soon();
  void read_some();

  HANDLE input_;
  bool is_pipe_;
  bool ended_ = false;
  KeyDecoder decoder_;
};

class StreamDisplay : public Display {
 public:
  // Draws on `output` as on an 80x25 terminal; writes the presentation's
  // opening at once.
  StreamDisplay(HANDLE output, ColorMode mode);

  int columns() const override { return 80; }
  void present(const Grid& grid, const CursorState& cursor) override;
  void ring_bell() override { presenter_.ring_bell(); }
  void show_progress(std::uint64_t copied, std::uint64_t total) override;
  void end_progress() override;

  // The final frame: default colours, the cursor shown where the writer left
  // it.
  void finish();

 private:
  void write(std::string_view bytes);

  HANDLE output_;
  bool output_gone_ = false;
  TerminalPresenter presenter_;
  Grid grid_{80};
  CursorState cursor_;
  ProgressPacing pacing_;
};

}  // namespace linkweft
