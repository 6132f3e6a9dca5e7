#pragma once
// Numbered sets: the parts of a split file among the names a pattern takes,
// and the files beside them that are no parts. Pure: the names, their sizes
// and the directory's other entries come from the caller.
//
// Names that differ only in one final run of digits ("x.1" ... "x.12",
// "film.mkv.001" ... "film.mkv.047", "x00" ... "x09"), or only in one final
// run of lower-case letters of one length after a "-", "_" or "."
// ("part-aa" ... "part-bz"), or in their last two lower-case letters
// ("xaa" ... "xbz", as split names them), are numbered alike: two of them
// at least are a numbered set. A numbered set is a split, and its names a
// split file's parts, only when their sizes are cut as a splitter cuts:
// every part before the last of one size (or all but one, which was cut
// short on its way), the last no larger and no set all empty. Numbered
// files of varied sizes (rotated logs, chapters, photos) are plain files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkweft {

// A name's place in the set it may belong to.
struct PartNumber {
  enum class Kind { digits, letters };
  Kind kind = Kind::digits;
  std::string_view before;  // the name up to the run: "film.mkv."
  std::string_view run;     // "001", "ab"
};

// The final run of digits of `name` (at most 18 of them), else its final
// run of lower-case letters after "-", "_" or "." (at most 9), else its
// last two lower-case letters after at least one other character; nothing
// when it ends in none of these.
std::optional<PartNumber> part_number(std::string_view name);

// What a set's name would be without its numbers: the name before the run,
// less the one "-", "_" or "." that ends it ("film.mkv" for "film.mkv.001",
// "backup.tar.gz" for "backup.tar.gz.part-ab").
std::string set_stem(const PartNumber& number);

// One set among a list of names.
struct NameSet {
  // Indexes into the list, in the order of the parts' numbers.
  std::vector<std::size_t> members;
  // The name a part numbered `value` has in this set.
  std::string name_of(std::uint64_t value) const;
  std::uint64_t first = 0;  // the lowest number and the highest
  std::uint64_t last = 0;
  PartNumber::Kind kind = PartNumber::Kind::digits;
  std::string before;
  std::size_t width = 0;  // of a run padded with zeros, or of letters; 0 for plain numbers
};

// What the split rule makes of a take's names.
struct TakeSets {
  // The splits among them, in the order of their first members.
  std::vector<NameSet> splits;
  // Indexes of the names beside a split that are no part of it, in order:
  // every name that is the split's stem followed by a "-", "_" or "." and
  // something that is no part number of the split (checksum and parity
  // files, signatures, notes, an info file numbered 0 whose size is not the
  // parts'). None of them is a part of another set.
  std::vector<std::size_t> left_out;
};

// The splits among `names`, whose sizes are `sizes` (index for index), and
// the names left out beside them. A part numbered 0 is the first part when
// its size is the other parts' (a split counting from 0), else it is left
// out. Every other name is a plain file.
TakeSets splits_among(const std::vector<std::string>& names, const std::vector<std::uint64_t>& sizes);

// What makes a set incomplete: the part that is missing or cut short.
struct SetFault {
  enum class Kind { missing, short_part };
  Kind kind = Kind::missing;
  std::string part;  // the name of the missing or short part
};

// Whether the split `set` of `names`, whose sizes are `sizes` (index for
// index), is whole, beside the directory's `entries` (every name in it, the
// set's included):
//   - a number between the first part's and the last's with no entry of
//     that name at all is missing (an entry the pattern left out is the
//     user's choice);
//   - a first part above 1 ("aa" for letters, 0 where the set itself holds
//     a part 0) with no entry numbered below it: the part numbered 1 (or
//     "aa...") is missing;
//   - where two parts at least before the last share one size and a single
//     other part before the last is shorter, that one is cut short.
// The lowest missing part is named first, then the short one.
std::optional<SetFault> fault_in(const NameSet& set, const std::vector<std::string>& names,
                                 const std::vector<std::uint64_t>& sizes, const std::vector<std::string>& entries);

// The number `name` has when it is numbered as the parts of `set` are (the
// case of a to z aside, digits in any spelling); nothing otherwise.
std::optional<std::uint64_t> number_in_set(const NameSet& set, std::string_view name);

// Whether the split `set` holds every part there is among `entries` (the
// directory's): it starts at the first
// number (1, or 0 where it holds a part 0; "aa" for letters) and no entry
// numbered as its parts are, in any spelling, lies past its last.
bool holds_every_part(const NameSet& set, const std::vector<std::string>& entries);

}  // namespace linkweft
