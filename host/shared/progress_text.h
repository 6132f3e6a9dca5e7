#pragma once
// How a copy's progress is worded, on every host: the source's name, then
// "copied 5000000 of 10000000 bytes  50%", then the rate once time has
// passed ("  12.5 MB/s", a megabyte being 10^6 bytes):
//   film.mkv.003: copied 5000000 of 10000000 bytes  50%  12.5 MB/s

#include <cstdint>
#include <string>
#include <string_view>

namespace linkweft {

// The progress of `copied` of `total` bytes of the source `name` (UTF-8)
// after `seconds_elapsed` seconds, in the longest wording of at most `room`
// characters (UTF-8, one cell each): the rate goes first, then the words
// ("5000000/10000000  50%"), then the start of the name, whose end tells
// one part from the next ("...mkv.003"); then the name, and all but the
// percentage, which is cut last. An empty copy is 100% copied. What in the
// name is no character, or a control, shows as U+FFFD.
std::string progress_text(std::string_view name, std::uint64_t copied, std::uint64_t total, double seconds_elapsed,
                          std::size_t room = std::string::npos);

}  // namespace linkweft
