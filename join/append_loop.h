#pragma once
// Appends one source onto the destination and finishes its report line.
//
// The files end up exactly as a byte-by-byte copy would leave them (every
// byte read after every byte before it was written), but the bytes move in
// large transfers: in-kernel copies where possible, else one reusable buffer.

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/channels.h"
#include "console/display.h"
#include "join/report.h"

namespace linkweft {

class AppendLoop {
 public:
  // Bytes moved by one transfer at most; also the size of the copy buffer.
  static constexpr std::uint64_t transfer_size = 1 << 20;

  AppendLoop(Channels& channels, Report& report, Display& display);

  // Opens `source_name` on the source channel, copies it from its start up to
  // the length it had when opened (or its real end, if it shrinks) onto the
  // destination channel at that channel's position, counts it in the report,
  // and closes the source channel.
  void append(std::string_view source_name);

 private:
  std::uint64_t copy_source(std::uint64_t length);
  std::uint64_t transfer(std::uint64_t count, bool& in_kernel);
  std::uint64_t transfer_through_buffer(std::uint64_t count);
  std::uint64_t skip_hole(std::uint64_t count);
  std::uint64_t up_to_next_hole(std::uint64_t count);

  Channels& channels_;
  Report& report_;
  Display& display_;
  std::vector<char> buffer_;
};

}  // namespace linkweft
