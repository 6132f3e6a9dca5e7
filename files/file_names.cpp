#include "files/file_names.h"

#include <algorithm>
#include <array>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/utf8.h"

namespace linkweft {

namespace {

constexpr std::size_t longest_name = 255;
constexpr std::size_t device_name_length = 5;
constexpr std::string_view null_device_name = "NULL:";
constexpr std::array<std::string_view, 7> unavailable_device_names = {
    "KYBD:", "SCRN:", "LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:"};

bool stands_as_typed(std::string_view component) { return component.empty() || component == "." || component == ".."; }

// The spelling `typed` takes among the names in its directory.
std::string spelling_among(const std::vector<std::string>& entries, std::string_view typed) {
  return std::string(find_entry(entries, typed).value_or(typed));
}

// The spelling `typed` takes in the directory `resolved` names ("" for the
// current one). A name spelt as typed is looked up, never listed; unless
// `known_missing`, when the lookup has failed already.
std::string spelling_in_directory(FileSystem& file_system, const std::string& resolved, std::string_view typed,
                                  bool known_missing) {
  if (stands_as_typed(typed)) return std::string(typed);
  if (!known_missing && file_system.look_up(resolved + std::string(typed)) == 0) return std::string(typed);
  std::vector<std::string> entries;
  if (file_system.list_directory(resolved.empty() ? "." : resolved, entries) < 0) return std::string(typed);
  return spelling_among(entries, typed);
}

}  // namespace

std::string cut_file_name(std::string_view typed) {
  if (typed.empty()) raise_fatal_error(error::bad_file_name);
  const std::string_view cut = first_characters(typed, longest_name);
  return std::string(cut.substr(0, cut.find('\0')));
}

std::string capitalised(std::string_view name) {
  std::string capitals(name);
  for (char& byte : capitals) byte = capital_of(byte);
  return capitals;
}

bool same_capitals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return capital_of(x) == capital_of(y); });
}

bool in_capitals(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char byte) { return capital_of(byte) != byte; });
}

DeviceName device_named(std::string_view name) {
  const std::string head = capitalised(name.substr(0, device_name_length));
  if (head == null_device_name) return DeviceName::null;
  const auto* const found = std::find(unavailable_device_names.begin(), unavailable_device_names.end(), head);
  return found == unavailable_device_names.end() ? DeviceName::none : DeviceName::unavailable;
}

std::optional<std::string_view> find_entry(const std::vector<std::string>& entries, std::string_view name) {
  std::optional<std::string_view> found;
  for (const std::string& entry : entries) {
    if (entry.size() != name.size() || !same_capitals(entry, name)) continue;
    if (entry == name) return entry;
    // Among several, the capitals, else the first in byte order.
    const bool better = !found || (in_capitals(entry) && !in_capitals(*found)) ||
                        (in_capitals(entry) == in_capitals(*found) && entry < *found);
    if (better) found = entry;
  }
  return found;
}

std::string resolve_name_case(FileSystem& file_system, std::string_view name) {
  std::string resolved(name);
  if (file_system.look_up(resolved) == 0) return resolved;
  // An absolute name's first component is empty, so listing starts at "/"
  // without a case for it.
  resolved.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('/', start);
    // The last component of a name resolved as typed so far is the whole
    // name, which was looked up above.
    const bool known_missing = end == std::string_view::npos && resolved == name.substr(0, start);
    resolved += spelling_in_directory(file_system, resolved, name.substr(start, end - start), known_missing);
    if (end == std::string_view::npos) return resolved;
    resolved += '/';
    start = end + 1;
  }
}

}  // namespace linkweft
