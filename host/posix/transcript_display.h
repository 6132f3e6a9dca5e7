#pragma once
// The Display where there is no screen to draw on: the dialogue written as a
// transcript (see transcript.h) to the terminal device, what has gathered
// since the last flush in one write.

#include <cstdint>
#include <string>

#include "console/display.h"
#include "console/grid.h"
#include "host/posix/terminal_device.h"
#include "host/shared/transcript.h"

namespace linkweft {

class TranscriptDisplay : public Display {
 public:
  // `device` must outlive the display.
  TranscriptDisplay(TerminalDevice& device, Transcript::Paper paper);

  // The terminal's width; a file counts as 80 columns.
  int columns() const override { return columns_; }

  // Writes what the strokes since the last present printed, once the process
  // may write to its terminal.
  void present(const Grid& grid, const CursorState& cursor) override;
  // A dumb terminal can still ring.
  void ring_bell() override;
  // Progress cannot be shown without moving the cursor back.
  void show_progress(std::uint64_t, std::uint64_t) override {}
  void end_progress() override {}
  void follow(Stroke stroke, std::uint8_t character, const Grid& grid, const CursorState& cursor) override;

  // The end: whatever is left, and a line break unless the last line is
  // empty.
  void finish();

 private:
  void write_pending();

  TerminalDevice& device_;
  Transcript transcript_;
  Transcript::Paper paper_;
  int columns_;
  std::string pending_;
};

}  // namespace linkweft
