// The library's digests against the published test vectors of each.

#include "host/shared/library_digests.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace linkweft {
namespace {

std::string digest_of(DigestKind kind, std::string_view bytes, std::size_t piece) {
  LibraryDigests digests;
  const std::unique_ptr<Digest> digest = digests.start(kind);
  for (std::size_t at = 0; at < bytes.size(); at += piece) digest->add(bytes.substr(at, piece));
  return digest->hex();
}

TEST(LibraryDigests, GiveThePublishedDigestsInPiecesOfAnySize) {
  struct Case {
    DigestKind kind;
    std::string_view bytes;
    std::string_view hex;
  };
  const Case cases[] = {
      {DigestKind::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestKind::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {DigestKind::sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80"
       "e"
       "2a9ac94fa54ca49f"},
      {DigestKind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DigestKind::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {DigestKind::crc32, "123456789", "cbf43926"},
      {DigestKind::crc32, "", "00000000"},
  };
  for (const Case& row : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
      SCOPED_TRACE(std::string(row.bytes) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(digest_of(row.kind, row.bytes, piece), row.hex);
    }
  }
}

}  // namespace
}  // namespace linkweft
