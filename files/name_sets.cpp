#include "files/name_sets.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <utility>

#include "files/file_names.h"

namespace linkweft {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_part_separator(char c) { return c == '-' || c == '_' || c == '.'; }

constexpr std::size_t most_digits = 18;  // a number that fits in 64 bits
constexpr std::uint64_t letter_count = 26;

std::uint64_t value_of(const PartNumber& number) {
  std::uint64_t value = 0;
  for (const char c : number.run) {
    value = number.kind == PartNumber::Kind::digits ? value * 10 + static_cast<std::uint64_t>(c - '0')
                                                    : value * letter_count + static_cast<std::uint64_t>(c - 'a');
  }
  return value;
}

bool padded(std::string_view run) { return run.size() > 1 && run.front() == '0'; }

// What tells the sets apart: the kind, the name before the run (the case of
// a to z aside) and, for letters, their number; digits padded or not share
// a set.
using SetKey = std::tuple<PartNumber::Kind, std::string, std::size_t>;

}  // namespace

std::optional<PartNumber> part_number(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && is_digit(name[start - 1])) --start;
  if (start < name.size()) {
    if (name.size() - start > most_digits) return std::nullopt;
    return PartNumber{PartNumber::Kind::digits, name.substr(0, start), name.substr(start)};
  }
  while (start > 0 && is_lower(name[start - 1])) --start;
  const std::size_t letters = name.size() - start;
  if (start > 0 && letters > 0 && is_part_separator(name[start - 1])) {
    if (letters > most_digits / 2) return std::nullopt;  // 26^9 fits in 64 bits
    return PartNumber{PartNumber::Kind::letters, name.substr(0, start), name.substr(start)};
  }
  // As split names its parts: a prefix, then two letters.
  constexpr std::size_t split_letters = 2;
  if (letters < split_letters || name.size() == split_letters) return std::nullopt;
  return PartNumber{PartNumber::Kind::letters, name.substr(0, name.size() - split_letters),
                    name.substr(name.size() - split_letters)};
}

std::string set_stem(const PartNumber& number) {
  std::string_view stem = number.before;
  if (!stem.empty() && is_part_separator(stem.back())) stem.remove_suffix(1);
  return std::string(stem);
}

std::string NameSet::name_of(std::uint64_t value) const {
  std::string run;
  if (kind == PartNumber::Kind::digits) {
    run = std::to_string(value);
    if (run.size() < width) run.insert(0, width - run.size(), '0');
  } else {
    run.assign(width, 'a');
    for (std::size_t i = width; i > 0 && value > 0; --i, value /= letter_count) {
      run[i - 1] = static_cast<char>('a' + value % letter_count);
    }
  }
  return before + run;
}

namespace {

// The names numbered alike, each group of two or more in the order of its
// numbers, in the order of their first members in `names`.
std::vector<NameSet> numbered_sets(const std::vector<std::string>& names) {
  std::map<SetKey, NameSet> by_key;
  std::vector<SetKey> in_order;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<PartNumber> number = part_number(names[i]);
    if (!number) continue;
    const SetKey key{number->kind, capitalised(number->before),
                     number->kind == PartNumber::Kind::letters ? number->run.size() : std::size_t{0}};
    auto [place, added] = by_key.try_emplace(key);
    NameSet& set = place->second;
    if (added) {
      in_order.push_back(key);
      set.kind = number->kind;
      set.before = std::string(number->before);
    }
    set.members.push_back(i);
    if (number->kind == PartNumber::Kind::letters || padded(number->run)) {
      set.width = std::max(set.width, number->run.size());
    }
  }
  std::vector<NameSet> sets;
  for (const SetKey& key : in_order) {
    NameSet& set = by_key[key];
    if (set.members.size() < 2) continue;
    // Each member's number read once, not at every comparison.
    std::vector<std::pair<std::uint64_t, std::size_t>> numbered;
    numbered.reserve(set.members.size());
    for (const std::size_t index : set.members) numbered.emplace_back(value_of(*part_number(names[index])), index);
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < numbered.size(); ++i) set.members[i] = numbered[i].second;
    set.first = numbered.front().first;
    set.last = numbered.back().first;
    sets.push_back(std::move(set));
  }
  return sets;
}

// The size every part before the last shares, or all but one shorter part;
// nothing when the sizes of `members` are not cut as a splitter cuts them
// (the last larger, two sizes or more among the others, or all empty).
std::optional<std::uint64_t> part_size(const std::vector<std::size_t>& members,
                                       const std::vector<std::uint64_t>& sizes) {
  std::uint64_t size = 0;
  for (std::size_t i = 0; i + 1 < members.size(); ++i) size = std::max(size, sizes[members[i]]);
  std::size_t shorter = 0;
  for (std::size_t i = 0; i + 1 < members.size(); ++i) shorter += sizes[members[i]] < size ? 1 : 0;
  const bool one_short_among_many = shorter == 1 && members.size() >= 4;
  if (size == 0 || sizes[members.back()] > size || (shorter > 0 && !one_short_among_many)) return std::nullopt;
  return size;
}

// Whether `name` is `stem` followed by a separator and more, the case of a
// to z aside.
bool beside(std::string_view stem, std::string_view name) {
  return name.size() > stem.size() + 1 && is_part_separator(name[stem.size()]) &&
         same_capitals(name.substr(0, stem.size()), stem);
}

}  // namespace

namespace {

// Takes out of `set` a part 0 beside parts of another size: the info file
// some splitters write before the first part. Its index, where it was one.
std::optional<std::size_t> info_file_of(NameSet& set, const std::vector<std::string>& names,
                                        const std::vector<std::uint64_t>& sizes) {
  if (set.kind != PartNumber::Kind::digits || set.first != 0 || set.members.size() < 3) return std::nullopt;
  const std::vector<std::size_t> rest(set.members.begin() + 1, set.members.end());
  const std::optional<std::uint64_t> size = part_size(rest, sizes);
  if (!size || sizes[set.members.front()] == *size) return std::nullopt;
  const std::size_t info = set.members.front();
  set.members = rest;
  set.first = value_of(*part_number(names[rest.front()]));
  return info;
}

// Marks in `left_out` every name beside one of `splits` that is no part of
// it, the splits with the shorter stems first: a split beside a shorter
// one's stem is left out whole (film.mkv.b2 and film.mkv.b3 beside
// film.mkv.001).
void mark_what_is_beside(const std::vector<NameSet>& splits, const std::vector<std::string>& names,
                         std::vector<bool>& left_out) {
  std::vector<std::size_t> by_stem(splits.size());
  for (std::size_t i = 0; i < by_stem.size(); ++i) by_stem[i] = i;
  std::stable_sort(by_stem.begin(), by_stem.end(),
                   [&](std::size_t a, std::size_t b) { return splits[a].before.size() < splits[b].before.size(); });
  std::vector<bool> member(names.size(), false);
  for (const std::size_t place : by_stem) {
    const NameSet& split = splits[place];
    if (left_out[split.members.front()]) continue;
    for (const std::size_t index : split.members) member[index] = true;
    const std::string stem = capitalised(set_stem(PartNumber{split.kind, split.before, {}}));
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!left_out[i] && !member[i] && beside(stem, names[i])) left_out[i] = true;
    }
    for (const std::size_t index : split.members) member[index] = false;
  }
}

}  // namespace

TakeSets splits_among(const std::vector<std::string>& names, const std::vector<std::uint64_t>& sizes) {
  TakeSets take;
  std::vector<bool> left_out(names.size(), false);
  for (NameSet& set : numbered_sets(names)) {
    if (const std::optional<std::size_t> info = info_file_of(set, names, sizes)) left_out[*info] = true;
    if (part_size(set.members, sizes)) take.splits.push_back(std::move(set));
  }
  mark_what_is_beside(take.splits, names, left_out);
  std::erase_if(take.splits, [&](const NameSet& split) { return left_out[split.members.front()]; });
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (left_out[i]) take.left_out.push_back(i);
  }
  return take;
}

namespace {

// The set's kind and start, as number_in looks for them.
struct SetStart {
  const NameSet& set;
};

// The number of the set's kind and start that `entry` has, in whatever
// case it is spelt, and whether its run is spelt as the set spells a part
// of that number; nothing for an entry of another set.
struct NumberIn {
  std::uint64_t value;
  bool spelt_as_the_set;
};
std::optional<NumberIn> number_in(const SetStart& start, const std::string& entry) {
  const NameSet& set = start.set;
  const std::string_view before = set.before;
  if (entry.size() <= before.size() || !same_capitals(std::string_view(entry).substr(0, before.size()), before)) {
    return std::nullopt;
  }
  const std::string_view run = std::string_view(entry).substr(before.size());
  std::uint64_t value = 0;
  if (set.kind == PartNumber::Kind::digits) {
    if (run.size() > most_digits || !std::all_of(run.begin(), run.end(), is_digit)) return std::nullopt;
    for (const char c : run) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Digits are spelt as the set's parts when padded to its width.
    return NumberIn{value, run.size() == std::max(set.width, std::to_string(value).size())};
  }
  const auto letter = [](char c) { return capital_of(c) >= 'A' && capital_of(c) <= 'Z'; };
  if (run.size() != set.width || !std::all_of(run.begin(), run.end(), letter)) return std::nullopt;
  for (const char c : run) value = value * letter_count + static_cast<std::uint64_t>(capital_of(c) - 'A');
  return NumberIn{value, true};
}

// The numbers among `entries` spelt as the set spells its parts, in order.
std::vector<std::uint64_t> numbers_present(const NameSet& set, const std::vector<std::string>& entries) {
  const SetStart start{set};
  std::vector<std::uint64_t> present;
  for (const std::string& entry : entries) {
    const std::optional<NumberIn> number = number_in(start, entry);
    if (number && number->spelt_as_the_set) present.push_back(number->value);
  }
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  return present;
}

// Whether any entry of the set's kind and start is numbered below `value`,
// however its number is spelt.
bool numbered_below(const NameSet& set, std::uint64_t value, const std::vector<std::string>& entries) {
  const SetStart start{set};
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
    const std::optional<NumberIn> number = number_in(start, entry);
    return number && number->value < value;
  });
}

std::optional<std::uint64_t> first_gap(const NameSet& set, const std::vector<std::string>& entries) {
  const std::vector<std::uint64_t> present = numbers_present(set, entries);
  std::uint64_t expected = set.first;
  for (auto at = std::lower_bound(present.begin(), present.end(), set.first); at != present.end() && *at <= set.last;
       ++at) {
    if (*at != expected) return expected;
    ++expected;
  }
  return expected <= set.last ? std::optional<std::uint64_t>(expected) : std::nullopt;
}

// The one part before the last that is shorter than the size two or more
// of the others share, if that is how the sizes fall.
std::optional<std::size_t> short_part(const NameSet& set, const std::vector<std::uint64_t>& sizes) {
  std::map<std::uint64_t, std::vector<std::size_t>> by_size;
  for (std::size_t i = 0; i + 1 < set.members.size(); ++i) by_size[sizes[set.members[i]]].push_back(set.members[i]);
  if (by_size.size() != 2) return std::nullopt;
  const auto& [smaller, smaller_parts] = *by_size.begin();
  const auto& [larger, larger_parts] = *by_size.rbegin();
  if (smaller_parts.size() != 1 || larger_parts.size() < 2 || smaller >= larger) return std::nullopt;
  return smaller_parts.front();
}

}  // namespace

std::optional<SetFault> fault_in(const NameSet& set, const std::vector<std::string>& names,
                                 const std::vector<std::uint64_t>& sizes, const std::vector<std::string>& entries) {
  const std::uint64_t start = set.kind == PartNumber::Kind::digits ? 1 : 0;
  if (set.first > start && !numbered_below(set, set.first, entries)) {
    return SetFault{SetFault::Kind::missing, set.name_of(start)};
  }
  if (const std::optional<std::uint64_t> gap = first_gap(set, entries)) {
    return SetFault{SetFault::Kind::missing, set.name_of(*gap)};
  }
  if (const std::optional<std::size_t> cut = short_part(set, sizes)) {
    return SetFault{SetFault::Kind::short_part, names[*cut]};
  }
  return std::nullopt;
}

std::optional<std::uint64_t> number_in_set(const NameSet& set, std::string_view name) {
  const std::optional<NumberIn> number = number_in(SetStart{set}, std::string(name));
  if (!number) return std::nullopt;
  return number->value;
}

bool holds_every_part(const NameSet& set, const std::vector<std::string>& entries) {
  const std::uint64_t start = set.kind == PartNumber::Kind::digits && set.first != 0 ? 1 : 0;
  if (set.first > start) return false;
  const SetStart from{set};
  return std::none_of(entries.begin(), entries.end(), [&](const std::string& entry) {
    const std::optional<NumberIn> number = number_in(from, entry);
    return number && number->value > set.last;
  });
}

}  // namespace linkweft
