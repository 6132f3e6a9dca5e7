#pragma once
// The Display where there is no screen to draw on: the dialogue written as a
// transcript (see transcript.h), what has gathered since the last flush in
// one write to the host's output. A copy's progress has no place in it:
// what is printed cannot be taken back, so it shows none.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/display.h"
#include "console/grid.h"
#include "host/shared/transcript.h"
#include "join/copy_progress.h"

namespace linkweft {

// Where a host sends a transcript: its terminal, file or pipe.
class TranscriptOutput {
 public:
  virtual ~TranscriptOutput() = default;

  // Writes all of `bytes` once the process may write there; gives up
  // silently when the output has gone, or when the process can never write
  // there again (a terminal it will not get back).
  virtual void write(std::string_view bytes) = 0;
};

class TranscriptDisplay : public Display, public ProgressDisplay {
 public:
  // `output` must outlive the display; a file counts as 80 columns. Lines
  // of a file end in `file_line_end`.
  TranscriptDisplay(TranscriptOutput& output, Transcript::Paper paper, int columns,
                    std::string_view file_line_end = "\n");

  int columns() const override { return columns_; }

  // Writes what the strokes since the last present printed.
  void present(const Grid& grid, const CursorState& cursor) override;
  // A dumb terminal can still ring; paper cannot.
  void ring_bell() override;
  void follow(Stroke stroke, char32_t character, const Grid& grid, const CursorState& cursor) override;

  // Shows nothing.
  bool show_progress(const Progress&) override { return false; }
  void end_progress() override {}

  // The end: whatever is left, and a line break unless the last line is
  // empty.
  void finish();

 private:
  void write_pending();

  TranscriptOutput& output_;
  Transcript transcript_;
  Transcript::Paper paper_;
  int columns_;
  std::string pending_;
};

}  // namespace linkweft
