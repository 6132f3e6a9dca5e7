#pragma once

namespace linkweft::channel {
inline constexpr int destination = 5;
inline constexpr int source = 6;
inline constexpr int report = 8;
// Passed at every open; without effect in binary and output mode.
inline constexpr int record_length = 128;
}  // namespace linkweft::channel
