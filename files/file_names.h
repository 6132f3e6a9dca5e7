#pragma once
// How a name typed for a channel becomes the path the file system is asked
// for: cut, and matched against the spellings already on a disk that tells
// case apart.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace linkweft {

// Names that stand for a device rather than a disk file. Only the null
// device exists on this host; the other seven names are recognised so that
// they never reach the disk.
enum class DeviceName { none, null, unavailable };

// `typed` (UTF-8) as far as the file system sees it: its first 255
// characters, ended at the first zero byte. Raises 64 (bad file name) when
// `typed` is empty.
std::string cut_file_name(std::string_view typed);

// The one fold of the name rule: a to z as A to Z, every other byte as it
// is, blanks included.
inline char capital_of(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

// `name` with every letter a to z turned into its capital.
std::string capitalised(std::string_view name);

// Whether `a` and `b` are spelt the same but for the case of a to z.
bool same_capitals(std::string_view a, std::string_view b);

// Whether `name` has no letter a to z.
bool in_capitals(std::string_view name);

// The device that `name` begins with: its first five bytes, in capitals,
// against "NULL:" and "KYBD:", "SCRN:", "LPT1:" to "LPT3:", "COM1:", "COM2:".
// A name shorter than five bytes names no device.
DeviceName device_named(std::string_view name);

// The entry of `entries` that the name rule finds for `name`: the one spelt
// so; else one spelt the same but for the case of a to z, its capital
// spelling if that is among several, else the first in byte order; nothing
// when there is none.
std::optional<std::string_view> find_entry(const std::vector<std::string>& entries, std::string_view name);

// The path to open for the cut name `name`. Split on "/", each component
// other than "", "." and ".." takes, among the entries of the directory
// resolved so far: its spelling in `name` if present; else one spelt the
// same ignoring the case of a to z (its capital spelling if that is among
// several, else the first in byte order); else its spelling in `name`, which
// is also taken when the directory cannot be listed. So an existing file is
// found in whatever case it was written, and a missing one is created as
// typed.
// A name that exists as typed costs one look_up, whatever the size of its
// directories; a directory is listed only for a component whose spelling
// is missing there.
std::string resolve_name_case(FileSystem& file_system, std::string_view name);

}  // namespace linkweft
