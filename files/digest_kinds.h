#pragma once
// The kinds of digest that checksum files hold, one row a kind: what the
// kind is called, how many hex digits its digest has, the tags written
// before a name (as the BSD tools write "SHA256 (name) = digest"), the
// endings of a file of that kind for one name ("film.mkv.sha256"), and the
// names of the lists over a directory that hold it alone ("SHA256SUMS").
// A new kind is one row here and one case where a host computes it.

#include <optional>
#include <span>
#include <string_view>

namespace linkweft {

enum class DigestKind {
  sha256,
  sha512,
  sha1,
  md5,
  sha224,
  sha384,
  sha3_256,
  sha3_512,
  sha3_224,
  sha3_384,
  blake2b_512,
  blake3,
  xxh128,
  xxh64,
  crc32,
};

struct DigestKindRow {
  DigestKind kind;
  std::string_view name;  // as said to the user: "SHA-256"
  std::size_t hex_digits;
  std::string_view tags;        // blank-separated, in either case
  std::string_view endings;     // blank-separated, each after the name
  std::string_view list_names;  // blank-separated, whole names
};

// Every kind, in the order a file's own checksum files are looked for.
std::span<const DigestKindRow> digest_kind_rows();
const DigestKindRow& row_of(DigestKind kind);

// The kind a digest of `hex_digits` digits is where nothing else tells:
// the commonest of that length (MD5 for 32, SHA-256 for 64, SHA-512 for
// 128, ...).
std::optional<DigestKind> kind_of_length(std::size_t hex_digits);

// The kind a tag names ("SHA256", "sha2-256", "BLAKE2b"), in any case.
std::optional<DigestKind> kind_of_tag(std::string_view tag);

// Each word of a blank-separated row field, in turn.
template <typename Each>
void for_each_word(std::string_view words, Each each) {
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    each(words.substr(0, blank));
    if (blank == std::string_view::npos) break;
    words.remove_prefix(blank + 1);
  }
}

}  // namespace linkweft
