#pragma once
// The small turns of phrase the run's lines after DONE! and on standard
// error share.

#include <cstdint>
#include <string>
#include <vector>

namespace linkweft {

// `names`, one after another: "a, b, c".
inline std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// "1 byte", "5000 bytes", "47 parts".
inline std::string counted(std::uint64_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

}  // namespace linkweft
