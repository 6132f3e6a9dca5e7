#pragma once
// The checksum files that come beside a split file's parts, and what one
// says the whole file is. Pure: the caller finds the file and reads it.
//
// For a file named "film.mkv" they are, in the order they are looked for:
//   film.mkv.sha256, film.mkv.sha512, film.mkv.sha1, film.mkv.md5
//       lines as sha256sum writes them: "<hex digest>  film.mkv" (or
//       " *film.mkv"), or as the BSD tools do: "SHA256 (film.mkv) = <hex>";
//   film.mkv.sfv
//       lines "film.mkv <8 hex digits of its CRC-32>", ";" starting a comment;
//   film.mkv.crc
//       "filename=film.mkv", "size=<bytes>", "crc32=<8 hex digits>".
// A file may list several. The line for the file's name is taken, the name
// as the line writes it (the same but for the case of a to z, where no line
// has it as spelt; "./" before it at most, no other directory): a line for
// another file, in another directory or not, says nothing of it. A digest
// alone, with no name, is the file's when it is the only line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkweft {

enum class DigestKind { sha256, sha512, sha1, md5, crc32 };

// The kinds of checksum file, each by the ending of its name.
enum class CompanionKind { sha256, sha512, sha1, md5, sfv, crc };

struct CompanionName {
  CompanionKind kind;
  std::string name;
};

// The names a checksum file of `file_name` may have, in the order they are
// looked for.
std::vector<CompanionName> companion_names(std::string_view file_name);

// What a checksum file says the file is: its digest, lower-case hex, and
// its size where the file gives one.
struct Expected {
  DigestKind kind = DigestKind::sha256;
  std::string digest;
  std::optional<std::uint64_t> size;
};

// What the checksum file `text`, of `kind`, says of the file named
// `file_name` (its last component): nothing when the text says nothing that
// can be read of it (no line for it, a digest of the wrong length, no
// text at all).
std::optional<Expected> expected_of(CompanionKind kind, std::string_view text, std::string_view file_name);

}  // namespace linkweft
