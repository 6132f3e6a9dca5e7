#pragma once
// Looking in a directory for the names a reply may mean: the names that
// complete the one being typed, and the files a pattern names. The last
// component is looked for as the name rule finds files (file_names.h): as
// spelt, else ignoring the case of a to z; the directories before it are
// resolved as any name's are. Names come back as a reply would give them:
// the directory as written, then the entry's own spelling.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/name_sets.h"

namespace linkweft {

struct NameChoices {
  // In natural order; a directory's ends with the host's separator.
  std::vector<std::string> names;
  // The longest name that every one of them completes: the one name when
  // there is one.
  std::string common;
};

// The entries of `typed`'s directory that complete its last component
// (name_patterns.h: completes). None when the directory cannot be listed.
NameChoices complete_name(FileSystem& file_system, std::string_view typed);

// Whether the cut name `name` stands for the files it matches: its last
// component has wildcards, it names no device, and no entry is spelt as it
// is (one look_up).
bool is_pattern(FileSystem& file_system, std::string_view name);

struct PatternMatch {
  // What the pattern takes, in natural order, as a reply would give them,
  // with what the file system says of each (type, size, room on its medium,
  // identity).
  std::vector<std::string> names;
  std::vector<FileStatus> statuses;
  // When it takes none: 53 (file not found), or the number of the
  // directory listing's refusal; 64 (bad file name) when one of the files
  // it would take has a name no reply could give (bytes that are not
  // UTF-8, a control character), which `refused` then holds.
  int error_number = 0;
  std::string refused;
  // For the checks of its sets: the directory as written, every entry in
  // it, and the entries of the files in `excluded` that the pattern fits.
  std::string directory;
  std::vector<std::string> entries;
  std::vector<std::string> open_entries;
  std::vector<FileStatus> open_statuses;
};

// The regular files of `pattern`'s directory that its last component fits
// (name_patterns.h: fits_pattern, the name rule taken for each name), a
// symbolic link counting as what it leads to, but for the files in
// `excluded` and for the names a channel could not open as they are (one
// that names a device, one longer than the 255 characters a name is cut
// to).
PatternMatch match_pattern(FileSystem& file_system, std::string_view pattern, std::span<const FileIdentity> excluded);

// What keeps a pattern's take from being joined: a file that is open
// already (55) being one of a split's parts; a split's part missing (53) or
// cut short (72), named as a reply would give it.
struct TakeFault {
  int error_number = 0;
  std::string name;
};

// What the split rule (name_sets.h) makes of a pattern's take.
struct Take {
  // Its splits, their members indexes into the match's names once the names
  // left out are gone.
  std::vector<NameSet> splits;
  // The names left out beside a split, as a reply would give them, in
  // natural order.
  std::vector<std::string> left_out;
  std::optional<TakeFault> fault;
};

// Takes the names that come beside a split out of `match`, and tells what
// keeps its splits from being joined.
Take take_splits(PatternMatch& match);

// A split's parts as found, and what came beside them.
struct SetTake {
  PatternMatch match;  // the parts only, in the order of their numbers
  Take take;           // its one split, over the match's names
};

// The split that the file `part` (a name, no pattern) is a part of, as its
// set's own pattern (the name up to its number, then "*") finds it, but for
// the files in `excluded`; nothing when it is no part of one.
std::optional<SetTake> set_of_part(FileSystem& file_system, const std::string& part,
                                   std::span<const FileIdentity> excluded);

// The split that `names` are, as a shell expands `film.mkv.*` into them:
// files of one directory, no patterns, in byte order or in the order of
// their numbers (never an order a person chose), each a part of the split
// or a name beside it, the files in `excluded` among them counting as a
// pattern's do; nothing when they are anything else.
std::optional<SetTake> set_of_names(FileSystem& file_system, const std::vector<std::string>& names,
                                    std::span<const FileIdentity> excluded);

// The name of a take's split without its numbers, in the directory as
// written ("film.mkv" for film.mkv.001); empty for parts that are numbers
// only.
std::string stem_of(const SetTake& set, std::string_view separators);

}  // namespace linkweft
