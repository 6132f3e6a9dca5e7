#pragma once
// The program without a console (started detached, or under a service), as
// the terminal host runs without a terminal: keys come from the standard
// input, decoded as that host decodes a script's bytes, and the dialogue
// goes to the standard output as a transcript, plain text.

#include <windows.h>

#include <optional>
#include <string_view>

#include "console/key_source.h"
#include "host/shared/key_decoder.h"
#include "host/shared/transcript_display.h"

namespace linkweft {

class StreamKeySource : public KeySource {
 public:
  // Reads `input`: a file, a pipe or a character device.
  explicit StreamKeySource(HANDLE input);

  // The next keystroke, blocking in the system until bytes come. An ESC
  // that nothing follows within a short pause (on a pipe) or at once (on a
  // file) is the Esc key; Ctrl+C as a byte sets the pending break. At the
  // end of the input the pending break is set and nothing is returned, as
  // then every time.
  std::optional<Keystroke> wait_key() override;

  // Drops the bytes waiting in a pipe, or the rest of a file.
  void discard_typeahead() override;

  // Whether the input ended while a key was awaited.
  bool ran_out() const { return ended_; }

 private:
  // Whether more bytes can be read within the escape pause.
  bool more_comes_soon();
  void read_some();

  HANDLE input_;
  bool is_pipe_;
  bool ended_ = false;
  KeyDecoder decoder_;
};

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
