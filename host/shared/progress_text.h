#pragma once
// How a copy's progress is worded, on every host: the source's name, then
// "copied 5000000 of 10000000 bytes  50%", then the rate once time has
// passed ("  12.5 MB/s", a megabyte being 10^6 bytes):
//   film.mkv.003: copied 5000000 of 10000000 bytes  50%  12.5 MB/s
// A part of a set tells its place, the set's bytes and the time left:
//   film.mkv.012 (12 of 47): 5.6 of 22.1 GB  410 MB/s  0:41 left
// Once a break has come the join's end goes first:
//   Stopping after this part; Ctrl+C again stops now  film.mkv.012 (12 ...

#include <cstdint>
#include <string>
#include <string_view>

#include "join/copy_progress.h"

namespace linkweft {

// The progress of `copied` of `total` bytes of the source `name` (UTF-8)
// after `seconds_elapsed` seconds, in the longest wording of at most `room`
// columns (UTF-8, as terminals draw it): the rate goes first, then the words
// ("5000000/10000000  50%"), then the start of the name, whose end tells
// one part from the next ("...mkv.003"); then the name, and all but the
// percentage, which is cut last. An empty copy is 100% copied. What in the
// name is no character, or a control, shows as U+FFFD.
std::string progress_text(std::string_view name, std::uint64_t copied, std::uint64_t total, double seconds_elapsed,
                          std::size_t room = std::string::npos);

// `progress` worded as above: a part's in the set's wording, where the time
// left goes first when room is short, then the rate, then the part's place,
// then the start of the name; then the name, and all but the amounts. When
// `stopping`, the notice comes first, in a shorter form where room is short
// ("Stops after this part; Ctrl+C: now"), the progress after it where it
// has room.
std::string progress_text(const Progress& progress, std::size_t room = std::string::npos);

}  // namespace linkweft
