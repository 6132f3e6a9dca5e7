#include "files/name_search.h"

#include <algorithm>

#include "files/file_names.h"
#include "files/name_patterns.h"
#include "frame/fatal_error.h"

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

// A file a pattern may take: regular, and none of `excluded`.
bool may_take(FileSystem& file_system, const std::string& path, std::span<const FileIdentity> excluded) {
  FileStatus status;
  if (file_system.entry_status(path, status) != 0 || status.type != FileType::regular) return false;
  return std::find(excluded.begin(), excluded.end(), status.identity) == excluded.end();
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

PatternMatch match_pattern(FileSystem& file_system, std::string_view pattern, std::span<const FileIdentity> excluded) {
  const NameParts parts = split_last_component(pattern, file_system.directory_separators());
  const Directory directory = directory_of(file_system, parts.directory);
  std::vector<std::string> entries;
  if (const CallResult listed = file_system.list_directory(directory.listing(), entries); listed < 0) {
    return PatternMatch{{}, error_number_of(listed)};
  }
  // What is never taken is left out before the name rule looks at case.
  std::erase_if(entries, [&](const std::string& entry) {
    return !fits_pattern(parts.last, entry, true) || !opens_as_written(directory.written + entry) ||
           !may_take(file_system, directory.found + entry, excluded);
  });
  const Picked picked = picked_by_name_rule(entries, [&](const std::string& entry, bool ignoring_case) {
    return fits_pattern(parts.last, entry, ignoring_case);
  });
  PatternMatch match;
  for (const std::string& entry : picked.names) match.names.push_back(directory.written + entry);
  if (match.names.empty()) match.error_number = error::file_not_found;
  return match;
}

}  // namespace linkweft
