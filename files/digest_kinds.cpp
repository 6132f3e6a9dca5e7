#include "files/digest_kinds.h"

#include <algorithm>
#include <array>

#include "files/file_names.h"

namespace linkweft {

namespace {

using Kind = DigestKind;

constexpr std::array<DigestKindRow, 15> rows = {{
    {Kind::sha256, "SHA-256", 64, "SHA256 SHA2-256", ".sha256 .sha256sum .sha256.txt", "SHA256SUMS SHASUMS256.txt"},
    {Kind::sha512, "SHA-512", 128, "SHA512 SHA2-512", ".sha512 .sha512sum .sha512.txt", "SHA512SUMS SHASUMS512.txt"},
    {Kind::sha1, "SHA-1", 40, "SHA1", ".sha1 .sha1sum .sha1.txt", "SHA1SUMS"},
    {Kind::md5, "MD5", 32, "MD5", ".md5 .md5sum .md5.txt", "MD5SUMS"},
    {Kind::sha224, "SHA-224", 56, "SHA224 SHA2-224", ".sha224 .sha224sum", "SHA224SUMS"},
    {Kind::sha384, "SHA-384", 96, "SHA384 SHA2-384", ".sha384 .sha384sum", "SHA384SUMS"},
    {Kind::sha3_256, "SHA3-256", 64, "SHA3-256", ".sha3-256 .sha3", "SHA3-256SUMS"},
    {Kind::sha3_512, "SHA3-512", 128, "SHA3-512", ".sha3-512", "SHA3-512SUMS"},
    {Kind::sha3_224, "SHA3-224", 56, "SHA3-224", ".sha3-224", "SHA3-224SUMS"},
    {Kind::sha3_384, "SHA3-384", 96, "SHA3-384", ".sha3-384", "SHA3-384SUMS"},
    {Kind::blake2b_512, "BLAKE2b-512", 128, "BLAKE2b BLAKE2b-512 BLAKE2", ".b2 .b2sum .blake2b", "B2SUMS BLAKE2SUMS"},
    {Kind::blake3, "BLAKE3", 64, "BLAKE3", ".b3 .b3sum .blake3", "B3SUMS"},
    {Kind::xxh128, "XXH128", 32, "XXH128", ".xxh128", "XXH128SUMS"},
    {Kind::xxh64, "XXH64", 16, "XXH64", ".xxh64 .xxh", "XXH64SUMS"},
    {Kind::crc32, "CRC-32", 8, "CRC32", "", ""},
}};

// Where lengths are shared, the commonest kind of that length comes first.
constexpr std::array<Kind, 7> by_length = {Kind::md5,    Kind::sha1,   Kind::sha224, Kind::sha256,
                                           Kind::sha384, Kind::sha512, Kind::crc32};

}  // namespace

std::span<const DigestKindRow> digest_kind_rows() { return rows; }

const DigestKindRow& row_of(DigestKind kind) {
  return *std::find_if(rows.begin(), rows.end(), [kind](const DigestKindRow& row) { return row.kind == kind; });
}

std::optional<DigestKind> kind_of_length(std::size_t hex_digits) {
  for (const Kind kind : by_length) {
    if (row_of(kind).hex_digits == hex_digits) return kind;
  }
  return std::nullopt;
}

std::optional<DigestKind> kind_of_tag(std::string_view tag) {
  for (const DigestKindRow& row : rows) {
    bool named = false;
    for_each_word(row.tags, [&](std::string_view known) { named = named || same_capitals(known, tag); });
    if (named) return row.kind;
  }
  return std::nullopt;
}

}  // namespace linkweft
