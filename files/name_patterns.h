#pragma once
// Names as a directory's entries: which of them a pattern or the start of a
// name picks, and the natural order they are taken in. Pure: the entries
// come from the caller.

#include <string>
#include <string_view>
#include <vector>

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

// The entries that `picks(entry, ignoring_case)` picks, the name rule
// taken for each name apart: among entries that are one name but for the
// case of a to z, those it picks as spelt; when it picks none of them so,
// of those it picks ignoring case, the one in capitals if it is there, else
// the first in byte order. In natural order.
template <typename Picks>
std::vector<std::string> picked_name_by_name(const std::vector<std::string>& entries, Picks picks);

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

// `entries` grouped by their spelling in capitals (a to z only), each group
// in byte order.
std::vector<std::vector<std::string>> grouped_by_case(const std::vector<std::string>& entries);
// The one of `alike` (one name in several cases) in capitals, else the first.
const std::string& capital_or_first(const std::vector<std::string>& alike);

template <typename Picks>
std::vector<std::string> picked_name_by_name(const std::vector<std::string>& entries, Picks picks) {
  std::vector<std::string> picked;
  for (const std::vector<std::string>& alike : grouped_by_case(entries)) {
    // A name alone in its case, as most are: the rule below keeps it
    // wherever either spelling picks it.
    if (alike.size() == 1) {
      if (picks(alike.front(), false) || picks(alike.front(), true)) picked.push_back(alike.front());
      continue;
    }
    std::vector<std::string> as_spelt;
    std::vector<std::string> ignoring_case;
    for (const std::string& entry : alike) {
      if (picks(entry, false)) as_spelt.push_back(entry);
      if (picks(entry, true)) ignoring_case.push_back(entry);
    }
    if (!as_spelt.empty()) {
      picked.insert(picked.end(), as_spelt.begin(), as_spelt.end());
    } else if (!ignoring_case.empty()) {
      picked.push_back(capital_or_first(ignoring_case));
    }
  }
  sort_naturally(picked);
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
