#pragma once
// Keys from a redirected standard input (a file or a pipe) and the
// transcript's output on a redirected standard output: what the program
// uses in place of the console for whichever of the two is not one, decoded
// and written as the terminal host does a script's; its text in whichever
// encoding an editor wrote it (script_text.h), else in the code page.

#include <windows.h>

#include <optional>
#include <string_view>

#include "console/key_source.h"
#include "host/shared/key_decoder.h"
#include "host/shared/script_text.h"
#include "host/shared/transcript_display.h"

namespace linkweft {

class StreamKeySource : public KeySource {
 public:
  // Reads `input`: a file, a pipe or a character device. With a `wake`
  // event (the console's control handler sets it), a wait for a pipe's
  // bytes also ends when it is set, so that a break need not wait for them.
  explicit StreamKeySource(HANDLE input, HANDLE wake = nullptr);

  // The next keystroke, waiting in the system until bytes come. An ESC that
  // nothing follows within a short pause (on a pipe) or at once (on a file)
  // is the Esc key, and a CR ends its burst there; Ctrl+C as a byte sets the
  // pending break. At the end of the input a last line without a line end
  // gets its Enter; once every key is taken, the pending break is set (the
  // keys ran out) and nothing is returned, as then every time. Returns
  // nothing as well, without waiting, while the pending break is set.
  std::optional<Keystroke> wait_key() override;

  // Drops the bytes waiting in a pipe, or the rest of a file.
  void discard_typeahead() override;

 private:
  // Whether more bytes can be read within the escape pause.
  bool more_comes_soon();
  // Waits for a pipe's bytes or its end; false when the wake event ended
  // the wait first.
  bool wait_for_pipe();
  void read_some();

  HANDLE input_;
  HANDLE wake_;
  bool is_pipe_;
  bool ended_ = false;
  KeyDecoder decoder_{KeyDecoder::Input::script};
  ScriptText script_text_;
};

// `line` in the code page a redirected input is read in where it is no
// UTF-8, as cmd reads it: the console's input code page, or the ANSI code
// page without a console; in UTF-8, nothing where a byte has no character.
std::optional<std::string> utf8_from_input_code_page(std::string_view line);

// The standard output as a transcript's output, a file or a pipe.
class StreamOutput : public TranscriptOutput {
 public:
  explicit StreamOutput(HANDLE output) : output_(output) {}

  // A write that fails finds the output gone: every later one is dropped.
  void write(std::string_view bytes) override;

 private:
  HANDLE output_;
  bool output_gone_ = false;
};

}  // namespace linkweft
