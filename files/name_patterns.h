#pragma once
// Names as a directory's entries: which of them a pattern or the start of a
// name picks, and the natural order they are taken in. Pure: the entries
// come from the caller.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_names.h"

namespace linkweft {

// Whether `component` (the last component of a name) is a pattern: it holds
// "*" (any run of characters, none included) or "?" (any one character).
bool has_wildcards(std::string_view component);

// Whether `name` fits `pattern`, character for character, "*" and "?" as
// has_wildcards says; `ignoring_case` lets a to z match their capitals. A
// name that begins with "." fits only a pattern that begins with ".".
bool fits_pattern(std::string_view pattern, std::string_view name, bool ignoring_case);

// Whether `name` begins with `start`; `ignoring_case` as fits_pattern. A
// name that begins with "." completes only a start that begins with ".".
bool completes(std::string_view start, std::string_view name, bool ignoring_case);

// The natural order: runs of digits compare as the numbers they write
// ("part2" before "part10", "x.9" before "x.010"), everything else byte by
// byte with a to z as their capitals; names equal so far compare byte by
// byte ("X" before "x", "x.01" before "x.1").
bool natural_less(std::string_view a, std::string_view b);

// The entries that `picks(entry, ignoring_case)` picks as spelt; when it
// picks none, those it picks ignoring the case of a to z. In natural order.
struct Picked {
  std::vector<std::string> names;
  bool ignoring_case = false;  // picked so
};
template <typename Picks>
Picked picked_by_name_rule(const std::vector<std::string>& entries, Picks picks);

// Of `among` (indices into `entries`, each an entry that a pattern or start
// picks when the case of a to z is ignored), those the name rule keeps,
// taken for each name apart: among entries that are one name but for that
// case, those that `picks_as_spelt(entry)` picks; when it picks none of
// them, the one in capitals if it is there, else the first in byte order. A
// name alone in its case is kept. In natural order.
template <typename Picks>
std::vector<std::size_t> picked_name_by_name(const std::vector<std::string>& entries, std::vector<std::size_t> among,
                                             Picks picks_as_spelt);

// The longest start that every one of `names` has, never part of a UTF-8
// character; `ignoring_case` as fits_pattern, the spelling that of the
// first name. Empty for no names.
std::string common_start(const std::vector<std::string>& names, bool ignoring_case);

// `name` split after the last of `separators` in it: the directory, as
// written, with its separator ("" for none), and the last component.
struct NameParts {
  std::string_view directory;
  std::string_view last;
};
NameParts split_last_component(std::string_view name, std::string_view separators);

// ---- implementation of the templates ----

void sort_naturally(std::vector<std::string>& names);
void sort_naturally(const std::vector<std::string>& entries, std::vector<std::size_t>& indices);

// `indices` in the order of their entries' spelling in capitals (a to z
// only), then in byte order: each name's spellings side by side.
void sort_by_capitals(const std::vector<std::string>& entries, std::vector<std::size_t>& indices);

template <typename Picks>
std::vector<std::size_t> picked_name_by_name(const std::vector<std::string>& entries, std::vector<std::size_t> among,
                                             Picks picks_as_spelt) {
  sort_by_capitals(entries, among);
  std::vector<std::size_t> picked;
  for (std::size_t first = 0, end = 0; first < among.size(); first = end) {
    end = first + 1;
    while (end < among.size() && same_capitals(entries[among[first]], entries[among[end]])) ++end;
    if (end == first + 1) {
      picked.push_back(among[first]);
      continue;
    }
    const std::size_t picked_before = picked.size();
    for (std::size_t i = first; i < end; ++i) {
      if (picks_as_spelt(entries[among[i]])) picked.push_back(among[i]);
    }
    if (picked.size() == picked_before) {
      const auto alike = std::span(among).subspan(first, end - first);
      const auto capitals =
          std::find_if(alike.begin(), alike.end(), [&](std::size_t index) { return in_capitals(entries[index]); });
      picked.push_back(capitals != alike.end() ? *capitals : alike.front());
    }
  }
  sort_naturally(entries, picked);
  return picked;
}

template <typename Picks>
Picked picked_by_name_rule(const std::vector<std::string>& entries, Picks picks) {
  Picked picked;
  for (const bool ignoring_case : {false, true}) {
    picked.ignoring_case = ignoring_case;
    for (const std::string& entry : entries) {
      if (picks(entry, ignoring_case)) picked.names.push_back(entry);
    }
    if (!picked.names.empty()) break;
  }
  sort_naturally(picked.names);
  return picked;
}

}  // namespace linkweft
