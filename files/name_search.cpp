#include "files/name_search.h"

#include <algorithm>

#include "files/file_names.h"
#include "files/name_patterns.h"
#include "files/name_sets.h"
#include "frame/fatal_error.h"
#include "frame/utf8.h"

namespace linkweft {

namespace {

// A name's directory, as written and as the file system finds it.
struct Directory {
  std::string written;
  std::string found;  // "" for the current directory, else with its separator

  std::string listing() const { return found.empty() ? "." : found; }
};

Directory directory_of(FileSystem& file_system, std::string_view written) {
  return Directory{std::string(written), written.empty() ? "" : resolve_name_case(file_system, written)};
}

bool is_directory(FileSystem& file_system, const std::string& path) {
  FileStatus status;
  return file_system.entry_status(path, status) == 0 && status.type == FileType::directory;
}

// What a pattern finds of a fitting entry: a regular file of its own, one
// of `excluded`, or nothing it takes (a directory, a device, a link that
// leads nowhere).
enum class Found { regular, excluded, other };

struct Examined {
  Found found = Found::other;
  FileStatus status;
};

Found examine(FileSystem& file_system, const std::string& path, std::span<const FileIdentity> excluded,
              FileStatus& status) {
  if (file_system.entry_status(path, status) != 0 || status.type != FileType::regular) return Found::other;
  const bool open = std::find(excluded.begin(), excluded.end(), status.identity) != excluded.end();
  return open ? Found::excluded : Found::regular;
}

// Whether a reply could give `name`: well-formed UTF-8 without a control.
bool could_be_typed(std::string_view name) {
  const auto plain = [](char byte) { return byte >= 0x20 && byte < 0x7F; };
  return std::all_of(name.begin(), name.end(), plain) || text_fault(name) == Reason::none;
}

// Whether a channel opens the file `name` names: a device name or a cut
// would make it another.
bool opens_as_written(std::string_view name) {
  return device_named(name) == DeviceName::none && cut_file_name(name) == name;
}

}  // namespace

NameChoices complete_name(FileSystem& file_system, std::string_view typed) {
  const NameParts parts = split_last_component(typed, file_system.directory_separators());
  const Directory directory = directory_of(file_system, parts.directory);
  std::vector<std::string> entries;
  if (file_system.list_directory(directory.listing(), entries) < 0) return {};
  const Picked picked = picked_by_name_rule(entries, [&](const std::string& entry, bool ignoring_case) {
    return completes(parts.last, entry, ignoring_case);
  });
  NameChoices choices;
  for (const std::string& entry : picked.names) {
    std::string name = directory.written + entry;
    if (is_directory(file_system, directory.found + entry)) name += file_system.directory_separators().front();
    choices.names.push_back(std::move(name));
  }
  if (choices.names.size() == 1) {
    choices.common = choices.names.front();
  } else if (!choices.names.empty()) {
    choices.common = directory.written + common_start(picked.names, picked.ignoring_case);
  }
  return choices;
}

bool is_pattern(FileSystem& file_system, std::string_view name) {
  const NameParts parts = split_last_component(name, file_system.directory_separators());
  if (!has_wildcards(parts.last) || device_named(name) != DeviceName::none) return false;
  return file_system.look_up(std::string(name)) != 0;
}

// The run's own file `entry`, which the pattern fits but never takes.
void note_run_file(PatternMatch& match, const std::string& entry, const FileStatus& status) {
  match.open_entries.push_back(entry);
  match.open_statuses.push_back(status);
}

PatternMatch match_pattern(FileSystem& file_system, std::string_view pattern, std::span<const FileIdentity> excluded) {
  const NameParts parts = split_last_component(pattern, file_system.directory_separators());
  const Directory directory = directory_of(file_system, parts.directory);
  PatternMatch match;
  match.directory = directory.written;
  if (const CallResult listed = file_system.list_directory(directory.listing(), match.entries); listed < 0) {
    match.error_number = error_number_of(listed);
    return match;
  }
  // What is never taken is left out before the name rule looks at case.
  // Each entry's examination is kept by its place in the listing.
  std::vector<Examined> examined(match.entries.size());
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < match.entries.size(); ++i) {
    const std::string& entry = match.entries[i];
    if (!fits_pattern(parts.last, entry, true)) continue;
    examined[i].found = examine(file_system, directory.found + entry, excluded, examined[i].status);
    if (examined[i].found != Found::other) candidates.push_back(i);
  }
  const std::vector<std::size_t> fitting =
      picked_name_by_name(match.entries, std::move(candidates),
                          [&](const std::string& entry) { return fits_pattern(parts.last, entry, false); });
  for (const std::size_t index : fitting) {
    const std::string& entry = match.entries[index];
    const auto& [found, status] = examined[index];
    if (found == Found::excluded) note_run_file(match, entry, status);
    if (found != Found::regular) continue;
    const std::string name = directory.written + entry;
    if (!could_be_typed(name)) {
      match.error_number = error::bad_file_name;
      match.refused = name;
      return match;
    }
    if (!opens_as_written(name)) continue;
    match.names.push_back(name);
    match.statuses.push_back(status);
  }
  if (match.names.empty()) match.error_number = error::file_not_found;
  return match;
}

namespace {

// What first keeps one of `sets`' splits from being joined: one of the
// run's own files (those from `taken` on) among its parts, a part missing
// or one cut short.
std::optional<TakeFault> first_fault(const TakeSets& sets, const std::vector<std::string>& parts,
                                     const std::vector<std::uint64_t>& sizes, std::size_t taken,
                                     const PatternMatch& match) {
  for (const NameSet& split : sets.splits) {
    for (const std::size_t member : split.members) {
      if (member >= taken) return TakeFault{error::channel_already_open, match.directory + parts[member]};
    }
    if (const std::optional<SetFault> fault = fault_in(split, parts, sizes, match.entries)) {
      const int number = fault->kind == SetFault::Kind::missing ? error::file_not_found : error::media_error;
      return TakeFault{number, match.directory + fault->part};
    }
  }
  return std::nullopt;
}

// Takes the names at `out` out of the match's names and statuses; returns
// where each name of the first `taken` now stands.
std::vector<std::size_t> take_out(PatternMatch& match, const std::vector<bool>& out) {
  std::vector<std::size_t> place(out.size(), 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    place[i] = kept;
    if (out[i]) continue;
    if (kept != i) {
      match.names[kept] = std::move(match.names[i]);
      match.statuses[kept] = match.statuses[i];
    }
    ++kept;
  }
  match.names.resize(kept);
  match.statuses.resize(kept);
  return place;
}

}  // namespace

Take take_splits(PatternMatch& match) {
  // The take's names, then the run's own files the pattern fits: a split
  // they would be parts of is refused.
  std::vector<std::string> parts;
  std::vector<std::uint64_t> sizes;
  for (std::size_t i = 0; i < match.names.size(); ++i) {
    parts.push_back(match.names[i].substr(match.directory.size()));
    sizes.push_back(match.statuses[i].size);
  }
  const std::size_t taken = parts.size();
  parts.insert(parts.end(), match.open_entries.begin(), match.open_entries.end());
  for (const FileStatus& status : match.open_statuses) sizes.push_back(status.size);
  const TakeSets sets = splits_among(parts, sizes);
  Take take;
  take.fault = first_fault(sets, parts, sizes, taken, match);
  std::vector<bool> out(taken, false);
  for (const std::size_t index : sets.left_out) {
    if (index >= taken) continue;
    out[index] = true;
    take.left_out.push_back(match.names[index]);
  }
  const std::vector<std::size_t> place = take_out(match, out);
  for (NameSet split : sets.splits) {
    if (std::any_of(split.members.begin(), split.members.end(), [&](std::size_t m) { return m >= taken; })) continue;
    for (std::size_t& member : split.members) member = place[member];
    take.splits.push_back(std::move(split));
  }
  return take;
}

namespace {

// `split`, one of `take`'s over `match`, alone: its parts the match's only
// names, in the order of their numbers.
SetTake alone(PatternMatch match, Take take, const NameSet& split) {
  std::vector<std::string> names;
  std::vector<FileStatus> statuses;
  NameSet kept = split;
  for (std::size_t i = 0; i < split.members.size(); ++i) {
    names.push_back(std::move(match.names[split.members[i]]));
    statuses.push_back(match.statuses[split.members[i]]);
    kept.members[i] = i;
  }
  match.names = std::move(names);
  match.statuses = std::move(statuses);
  take.splits = {std::move(kept)};
  return SetTake{std::move(match), std::move(take)};
}

}  // namespace

std::optional<SetTake> set_of_part(FileSystem& file_system, const std::string& part,
                                   std::span<const FileIdentity> excluded) {
  const NameParts parts = split_last_component(part, file_system.directory_separators());
  const std::optional<PartNumber> number = part_number(parts.last);
  if (!number || is_pattern(file_system, part)) return std::nullopt;
  PatternMatch match =
      match_pattern(file_system, std::string(parts.directory) + std::string(number->before) + "*", excluded);
  if (match.error_number != 0) return std::nullopt;
  Take take = take_splits(match);
  for (const NameSet& split : take.splits) {
    const bool holds_it = std::any_of(split.members.begin(), split.members.end(),
                                      [&](std::size_t member) { return match.names[member] == part; });
    if (holds_it) return alone(std::move(match), std::move(take), split);
  }
  return std::nullopt;
}

std::optional<SetTake> set_of_names(FileSystem& file_system, const std::vector<std::string>& names,
                                    std::span<const FileIdentity> excluded) {
  // In an order a shell expands a pattern into (byte order), or in the
  // order of their numbers: no order a person chose.
  const bool as_a_shell_gives =
      std::is_sorted(names.begin(), names.end()) || std::is_sorted(names.begin(), names.end(), natural_less);
  if (names.size() < 2 || !as_a_shell_gives) return std::nullopt;
  const std::string_view separators = file_system.directory_separators();
  PatternMatch match;
  match.directory = split_last_component(names.front(), separators).directory;
  for (const std::string& name : names) {
    FileStatus status;
    if (split_last_component(name, separators).directory != match.directory || is_pattern(file_system, name) ||
        file_system.entry_status(resolve_name_case(file_system, name), status) != 0 ||
        status.type != FileType::regular) {
      return std::nullopt;
    }
    const bool open = std::find(excluded.begin(), excluded.end(), status.identity) != excluded.end();
    (open ? match.open_entries : match.names).push_back(open ? name.substr(match.directory.size()) : name);
    (open ? match.open_statuses : match.statuses).push_back(status);
  }
  const Directory directory = directory_of(file_system, match.directory);
  if (file_system.list_directory(directory.listing(), match.entries) < 0) return std::nullopt;
  const std::size_t given = match.names.size();
  if (given == 0) return std::nullopt;
  Take take = take_splits(match);
  if (take.fault) return SetTake{std::move(match), std::move(take)};
  if (take.splits.size() != 1 || take.splits.front().members.size() + take.left_out.size() != given) {
    return std::nullopt;
  }
  const NameSet split = take.splits.front();
  // In the order of the parts' numbers, whatever order they were given in.
  return alone(std::move(match), std::move(take), split);
}

std::string stem_of(const SetTake& set, std::string_view separators) {
  const NameParts parts = split_last_component(set.match.names.front(), separators);
  const std::string stem = set_stem(*part_number(parts.last));
  return stem.empty() ? stem : std::string(parts.directory) + stem;
}

}  // namespace linkweft
