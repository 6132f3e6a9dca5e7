#pragma once
// The lines of --progress=fd:N, written to descriptor N as the program that
// opened it for linkweft reads them.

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

}  // namespace linkweft
