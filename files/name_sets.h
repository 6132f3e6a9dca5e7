#pragma once
// Numbered sets: the parts of a split file among the names a pattern takes,
// and the files beside them that are never parts. Pure: the names, their
// sizes and the directory's other entries come from the caller.
//
// Names that differ only in one final run of digits ("x.1" ... "x.12",
// "film.mkv.001" ... "film.mkv.047") form a set, and so do names that
// differ only in one final run of lower-case letters of one length after a
// "-", "_" or "." ("part-aa" ... "part-bz", as split names them). Two names
// at least: a set of one is no set.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkweft {

// Checksum and parity files ("x.sfv", "x.md5", "x.sha1", "x.sha256",
// "x.sha512", "x.crc", "x.par2", in either case): what comes beside a set,
// never a part of one.
bool is_companion(std::string_view name);

// Whether `name`, of `size` bytes, is the small info file some splitters
// write before the first part: a final run of zeros after a "." ("x.000"),
// under 1 KiB, with the part numbered 1 ("x.001") among `entries`.
bool is_info_file(std::string_view name, std::uint64_t size, const std::vector<std::string>& entries);

// A name's place in the set it may belong to.
struct PartNumber {
  enum class Kind { digits, letters };
  Kind kind = Kind::digits;
  std::string_view before;  // the name up to the run: "film.mkv."
  std::string_view run;     // "001", "ab"
};

// The final run of digits of `name` (at most 18 of them), else its final
// run of lower-case letters after "-", "_" or "."; nothing when it ends in
// neither.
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

// The sets among `names`, each of two names or more, in the order of their
// first members in `names`.
std::vector<NameSet> sets_among(const std::vector<std::string>& names);

// What makes a set incomplete: the part that is missing or cut short.
struct SetFault {
  enum class Kind { missing, short_part };
  Kind kind = Kind::missing;
  std::string part;  // the name of the missing or short part
};

// Whether `set` of `names`, whose sizes are `sizes` (index for index), is
// whole, beside the directory's `entries` (every name in it, the set's
// included):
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

}  // namespace linkweft
