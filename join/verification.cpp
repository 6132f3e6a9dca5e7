#include "join/verification.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "files/file_names.h"
#include "files/name_patterns.h"
#include "files/name_sets.h"
#include "frame/fatal_error.h"

namespace linkweft {

namespace {

// A checksum file is a few lines; more than this is not one.
constexpr std::size_t most_read = std::size_t{1} << 20;

// The bytes of the regular file at `path`, up to most_read; nothing when it
// cannot be read.
std::optional<std::string> read_text(FileSystem& files, const std::string& path) {
  FileStatus status;
  if (files.entry_status(path, status) != 0 || status.type != FileType::regular) return std::nullopt;
  const CallResult opened = files.open(path, OpenMode::read_existing);
  if (opened < 0) return std::nullopt;
  const int descriptor = static_cast<int>(opened);
  std::string text(most_read, '\0');
  std::size_t got = 0;
  CallResult read = 0;
  while (got < text.size() && (read = files.read_at(descriptor, std::span(text).subspan(got), got)) > 0) {
    got += static_cast<std::size_t>(read);
  }
  files.close(descriptor);
  if (read < 0) return std::nullopt;
  text.resize(got);
  return text;
}

// The sources, when they are every part of one split, each once, all in
// one directory: that directory as written and the split's stem. Only then
// does the checksum of the whole file speak of what was joined.
std::optional<std::pair<std::string, std::string>> one_whole_set(FileSystem& files,
                                                                 const std::vector<std::string>& sources) {
  if (sources.size() < 2) return std::nullopt;
  const std::string_view separators = files.directory_separators();
  const std::string_view directory = split_last_component(sources.front(), separators).directory;
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  for (const std::string& source : sources) {
    const NameParts parts = split_last_component(source, separators);
    FileStatus status;
    if (parts.directory != directory || files.entry_status(resolve_name_case(files, source), status) != 0) {
      return std::nullopt;
    }
    names.emplace_back(parts.last);
    sizes.push_back(status.size);
  }
  std::vector<std::string> distinct = names;
  std::sort(distinct.begin(), distinct.end());
  if (std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end()) return std::nullopt;
  const TakeSets sets = splits_among(names, sizes);
  if (sets.splits.size() != 1 || sets.splits.front().members.size() != names.size()) return std::nullopt;
  const std::string found = directory.empty() ? "." : resolve_name_case(files, directory);
  std::vector<std::string> entries;
  if (files.list_directory(found, entries) < 0) return std::nullopt;
  const NameSet& split = sets.splits.front();
  if (fault_in(split, names, sizes, entries) || !holds_every_part(split, entries)) return std::nullopt;
  return std::pair{std::string(directory), set_stem(*part_number(names.front()))};
}

}  // namespace

Verification::Verification(FileSystem& files, ThreadStarter& threads, Digests& digests)
    : files_(files), behind_(files, threads, digests), threads_(threads), digests_(digests) {}

void Verification::destination_opened(std::string_view name, const FileIdentity& identity, bool written_by_others) {
  destination_name_ = name;
  destination_ = resolve_name_case(files_, name);
  destination_identity_ = identity;
  written_by_others_ = written_by_others;
}

void Verification::before_appending(std::string_view directory, const std::vector<std::string>* listing) {
  const NameParts parts = split_last_component(destination_name_, files_.directory_separators());
  look_for_destination_companion(parts.directory == directory ? listing : nullptr);
}

void Verification::look_for_destination_companion(const std::vector<std::string>* listing) {
  if (destination_looked_for_) return;
  destination_looked_for_ = true;
  const NameParts parts = split_last_component(destination_name_, files_.directory_separators());
  if (listing == nullptr) {
    destination_companion_ = companion_of(parts.directory, parts.last);
  } else {
    destination_companion_ = companion_among(parts.directory, found_directory(parts.directory), parts.last, *listing);
  }
  if (destination_companion_) start_behind(*destination_companion_);
}

void Verification::set_taken(std::string_view directory, std::string_view stem, const std::vector<std::string>& entries,
                             std::size_t parts) {
  taken_set_ = TakenSet{std::string(directory), std::string(stem),
                        companion_among(directory, found_directory(directory), stem, entries), sources_.size(), parts};
  if (!behind_.running() && taken_set_->companion) start_behind(*taken_set_->companion);
}

std::string Verification::found_directory(std::string_view directory) {
  return directory.empty() ? "" : resolve_name_case(files_, directory);
}

void Verification::start_behind(const Companion& companion) {
  if (companion.expected && !written_by_others_) {
    behind_.start(destination_, destination_identity_, companion.expected->kind);
  }
}

std::optional<Verification::Companion> Verification::companion_of(std::string_view directory,
                                                                  std::string_view file_name) {
  const std::string found = found_directory(directory);
  std::vector<std::string> entries;
  if (files_.list_directory(found.empty() ? "." : found, entries) < 0) return std::nullopt;
  return companion_among(directory, found, file_name, entries);
}

std::optional<Verification::Companion> Verification::companion_among(std::string_view directory,
                                                                     const std::string& found,
                                                                     std::string_view file_name,
                                                                     const std::vector<std::string>& entries) {
  // Each name wanted, in its order, as the name rule finds it.
  for (const CompanionName& wanted : companion_names(file_name)) {
    const std::optional<std::string_view> entry = find_entry(entries, wanted.name);
    if (!entry) continue;
    const std::optional<std::string> text = read_text(files_, found + std::string(*entry));
    Companion companion{std::string(directory) + std::string(*entry), std::nullopt};
    if (text) companion.expected = expected_of(wanted.kind, *text, file_name);
    return companion;
  }
  return std::nullopt;
}

std::optional<Verification::Companion> Verification::companion_at_the_end() {
  // A pattern's take that was the whole set, or the sources as they are.
  const bool take_is_sources = taken_set_ && taken_set_->sources_before == 0 && sources_.size() == taken_set_->parts;
  if (const auto set =
          take_is_sources ? std::pair{taken_set_->directory, taken_set_->stem} : one_whole_set(files_, sources_)) {
    const bool taken = taken_set_ && taken_set_->directory == set->first && taken_set_->stem == set->second;
    if (std::optional<Companion> companion = taken ? taken_set_->companion : companion_of(set->first, set->second)) {
      return companion;
    }
  }
  look_for_destination_companion(nullptr);
  return destination_companion_;
}

std::optional<std::string> Verification::check() {
  const std::optional<Companion> companion = companion_at_the_end();
  if (!companion) return std::nullopt;
  if (!companion->expected) return companion->shown + ": unreadable";
  const Expected& expected = *companion->expected;
  DigestBehind at_the_end(files_, threads_, digests_);
  DigestBehind& digest = behind_.running() == expected.kind ? behind_ : at_the_end;
  if (&digest == &at_the_end && !at_the_end.start(destination_, destination_identity_, expected.kind)) {
    raise_fatal_error(error::access_denied, destination_name_, "cannot be read back to check it");
  }
  const DigestBehind::Result result = digest.finish();
  if (result.failure < 0) {
    raise_fatal_error(error_number_of(result.failure), destination_name_, "cannot be read back to check it");
  }
  if (expected.size && *expected.size != result.size) {
    raise_fatal_error(error::media_error, destination_name_,
                      "holds " + std::to_string(result.size) + " bytes, " + companion->shown + " says " +
                          std::to_string(*expected.size));
  }
  if (result.digest != expected.digest) {
    raise_fatal_error(error::media_error, destination_name_, "does not match " + companion->shown);
  }
  return companion->shown + ": OK";
}

}  // namespace linkweft
