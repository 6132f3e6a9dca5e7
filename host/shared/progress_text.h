#pragma once
// How a copy's progress is worded, on every host: "copied 5000000 of
// 10000000 bytes  50%", then the rate once time has passed ("  12.5 MB/s",
// a megabyte being 10^6 bytes).

#include <cstdint>
#include <string>

namespace linkweft {

// The progress of `copied` of `total` bytes after `seconds_elapsed` seconds,
// in the longest wording of at most `room` characters: the rate goes first,
// then the words ("5000000/10000000  50%"), then all but the percentage,
// which is cut last. An empty copy is 100% copied.
std::string progress_text(std::uint64_t copied, std::uint64_t total, double seconds_elapsed,
                          std::size_t room = std::string::npos);

}  // namespace linkweft
