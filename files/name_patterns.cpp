#include "files/name_patterns.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "frame/utf8.h"

namespace linkweft {

namespace {

using Units = std::vector<std::string_view>;

// `text` one character at a time; each byte that is no part of a
// well-formed character counts as one of its own.
Units characters_in(std::string_view text) {
  Units units;
  while (!text.empty()) {
    const std::string_view unit = text.substr(0, first_character_size(text));
    units.push_back(unit);
    text.remove_prefix(unit.size());
  }
  return units;
}

char folded(char byte, bool ignoring_case) { return ignoring_case ? capital_of(byte) : byte; }

bool same_bytes(std::string_view a, std::string_view b, bool ignoring_case) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return folded(x, ignoring_case) == folded(y, ignoring_case); });
}

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The run of digits that begins `text`.
std::string_view digit_run(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && is_digit(text[length])) ++length;
  return text.substr(0, length);
}

// Two runs of digits as the numbers they write: below, equal or above 0.
int compare_numbers(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// The natural order without its last word, byte order.
int compare_naturally(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (is_digit(a.front()) && is_digit(b.front())) {
      const std::string_view a_digits = digit_run(a);
      const std::string_view b_digits = digit_run(b);
      if (const int order = compare_numbers(a_digits, b_digits); order != 0) return order;
      a.remove_prefix(a_digits.size());
      b.remove_prefix(b_digits.size());
      continue;
    }
    const auto x = static_cast<unsigned char>(folded(a.front(), true));
    const auto y = static_cast<unsigned char>(folded(b.front(), true));
    if (x != y) return x < y ? -1 : 1;
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  if (a.size() == b.size()) return 0;
  return a.empty() ? -1 : 1;
}

// A leading dot keeps a name out of everything but what asks for it.
bool hidden_from(std::string_view asked, std::string_view name) {
  return name.starts_with('.') && !asked.starts_with('.');
}

}  // namespace

bool has_wildcards(std::string_view component) { return component.find_first_of("*?") != std::string_view::npos; }

bool fits_pattern(std::string_view pattern, std::string_view name, bool ignoring_case) {
  if (hidden_from(pattern, name)) return false;
  // Positions are byte offsets at character boundaries. Each "*" first
  // takes nothing; on a mismatch the latest one takes one character more.
  const auto character_at = [](std::string_view text, std::size_t at) {
    return text.substr(at, first_character_size(text.substr(at)));
  };
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = pattern.size();
  std::size_t star_took_up_to = 0;
  while (n < name.size()) {
    const std::string_view given = character_at(name, n);
    const std::string_view wanted = p < pattern.size() ? character_at(pattern, p) : std::string_view();
    if (wanted == "*") {
      star = p++;
      star_took_up_to = n;
    } else if (!wanted.empty() && (wanted == "?" || same_bytes(wanted, given, ignoring_case))) {
      p += wanted.size();
      n += given.size();
    } else if (star < pattern.size()) {
      p = star + 1;
      star_took_up_to += character_at(name, star_took_up_to).size();
      n = star_took_up_to;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool completes(std::string_view start, std::string_view name, bool ignoring_case) {
  if (hidden_from(start, name)) return false;
  return name.size() >= start.size() && same_bytes(start, name.substr(0, start.size()), ignoring_case);
}

bool natural_less(std::string_view a, std::string_view b) {
  const int order = compare_naturally(a, b);
  return order != 0 ? order < 0 : a < b;
}

void sort_naturally(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return natural_less(a, b); });
}

void sort_naturally(const std::vector<std::string>& entries, std::vector<std::size_t>& indices) {
  const auto less = [&](std::size_t a, std::size_t b) { return natural_less(entries[a], entries[b]); };
  // Sorted by their capitals, names whose numbers are padded are in order.
  if (!std::is_sorted(indices.begin(), indices.end(), less)) std::sort(indices.begin(), indices.end(), less);
}

void sort_by_capitals(const std::vector<std::string>& entries, std::vector<std::size_t>& indices) {
  const auto capital = [](char byte) { return static_cast<unsigned char>(folded(byte, true)); };
  const auto less = [&](std::string_view x, std::string_view y) {
    const auto [x_end, y_end] =
        std::mismatch(x.begin(), x.end(), y.begin(), y.end(), [&](char p, char q) { return capital(p) == capital(q); });
    if (x_end != x.end() && y_end != y.end()) return capital(*x_end) < capital(*y_end);
    if (x.size() != y.size()) return x.size() < y.size();
    return x < y;
  };
  // The first eight bytes in capitals as one number, a shorter name's
  // padded with zeros (no name holds one), decide most comparisons.
  struct Keyed {
    std::uint64_t start;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(indices.size());
  for (const std::size_t index : indices) {
    const std::string& entry = entries[index];
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < sizeof start; ++i) start = start << 8 | (i < entry.size() ? capital(entry[i]) : 0U);
    keyed.push_back(Keyed{start, index});
  }
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    return a.start != b.start ? a.start < b.start : less(entries[a.index], entries[b.index]);
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) indices[i] = keyed[i].index;
}

std::string common_start(const std::vector<std::string>& names, bool ignoring_case) {
  if (names.empty()) return "";
  const std::string_view first = names.front();
  std::size_t length = first.size();
  for (const std::string& name : names) {
    std::size_t same = 0;
    while (same < length && same < name.size() &&
           folded(first[same], ignoring_case) == folded(name[same], ignoring_case))
      ++same;
    length = same;
  }
  // Back to the start of a character cut in two.
  std::size_t whole = 0;
  for (const std::string_view unit : characters_in(first)) {
    if (whole + unit.size() > length) break;
    whole += unit.size();
  }
  return std::string(first.substr(0, whole));
}

NameParts split_last_component(std::string_view name, std::string_view separators) {
  const std::size_t last_separator = name.find_last_of(separators);
  if (last_separator == std::string_view::npos) return NameParts{"", name};
  return NameParts{name.substr(0, last_separator + 1), name.substr(last_separator + 1)};
}

}  // namespace linkweft
