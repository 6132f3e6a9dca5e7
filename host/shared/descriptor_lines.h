#pragma once
// The lines of --progress=fd:N, written to descriptor N as the program that
// opened it for linkweft reads them: a POSIX descriptor, or one of the
// Windows C runtime's (1, 2, or one the parent passed down). Each host
// writes them its own way.

#include <cstdio>
#include <optional>
#include <string_view>

#include "join/progress_modes.h"

namespace linkweft {

class DescriptorLines final : public ProgressLines {
 public:
  explicit DescriptorLines(int descriptor) : descriptor_(descriptor) {}
  bool write_line(std::string_view line) override;

  // Whether `descriptor` is open, so that a run is refused before it starts
  // rather than writing its progress nowhere.
  static bool is_open(int descriptor);

 private:
  int descriptor_;
};

// Whether `mode` would write its lines to a descriptor that is not open,
// said on standard error: the run is then refused before it starts.
inline bool progress_descriptor_closed(const std::optional<ProgressMode>& mode) {
  if (!mode || mode->kind != ProgressMode::Kind::lines || DescriptorLines::is_open(mode->descriptor)) return false;
  std::fprintf(stderr, "linkweft: the progress's descriptor %d is not open\n", mode->descriptor);
  return true;
}

}  // namespace linkweft
