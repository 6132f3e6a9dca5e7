#include "host/shared/transcript_display.h"

namespace linkweft {

TranscriptDisplay::TranscriptDisplay(TranscriptOutput& output, Transcript::Paper paper, int columns,
                                     std::string_view file_line_end)
    : output_(output), transcript_(paper, file_line_end), paper_(paper), columns_(columns) {}

void TranscriptDisplay::present(const Grid&, const CursorState&) { write_pending(); }

void TranscriptDisplay::ring_bell() {
  if (paper_ == Transcript::Paper::dumb_terminal) pending_ += '\a';
}

void TranscriptDisplay::follow(Stroke stroke, char32_t character, const Grid& grid, const CursorState& cursor) {
  pending_ += transcript_.follow(stroke, character, grid, cursor);
}

void TranscriptDisplay::finish() {
  pending_ += transcript_.finish();
  write_pending();
}

void TranscriptDisplay::write_pending() {
  if (pending_.empty()) return;
  output_.write(pending_);
  pending_.clear();
}

}  // namespace linkweft
