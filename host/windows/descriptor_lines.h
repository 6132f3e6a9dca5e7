#pragma once
// The lines of --progress=fd:N, written to the C runtime's descriptor N
// (1 or 2, or one the parent passed down) as the program reading it takes
// them.

#include <string_view>

#include "join/progress_modes.h"

namespace linkweft {

class DescriptorLines final : public ProgressLines {
 public:
  explicit DescriptorLines(int descriptor) : descriptor_(descriptor) {}
  bool write_line(std::string_view line) override;

  // Whether `descriptor` stands for a handle, so that a run is refused
  // before it starts rather than writing its progress nowhere.
  static bool is_open(int descriptor);

 private:
  int descriptor_;
};

}  // namespace linkweft
