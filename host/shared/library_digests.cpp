#include "host/shared/library_digests.h"

#include <gcrypt.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace linkweft {

namespace {

int algorithm_of(DigestKind kind) {
  switch (kind) {
    case DigestKind::sha512: return GCRY_MD_SHA512;
    case DigestKind::sha1: return GCRY_MD_SHA1;
    case DigestKind::md5: return GCRY_MD_MD5;
    case DigestKind::crc32: return GCRY_MD_CRC32;
    case DigestKind::sha256: break;
  }
  return GCRY_MD_SHA256;
}

class LibraryDigest final : public Digest {
 public:
  explicit LibraryDigest(int algorithm) : algorithm_(algorithm) {
    if (gcry_md_open(&handle_, algorithm, 0) != 0) throw std::runtime_error("no such digest");
  }
  ~LibraryDigest() override { gcry_md_close(handle_); }
  LibraryDigest(const LibraryDigest&) = delete;
  LibraryDigest& operator=(const LibraryDigest&) = delete;

  void add(std::span<const char> bytes) override { gcry_md_write(handle_, bytes.data(), bytes.size()); }

  std::string hex() override {
    const unsigned char* const digest = gcry_md_read(handle_, algorithm_);
    const unsigned int length = gcry_md_get_algo_dlen(algorithm_);
    static constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                    '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      out += digits[digest[i] >> 4];
      out += digits[digest[i] & 0x0F];
    }
    return out;
  }

 private:
  int algorithm_;
  gcry_md_hd_t handle_ = nullptr;
};

}  // namespace

std::unique_ptr<Digest> LibraryDigests::start(DigestKind kind) {
  static std::once_flag readied;
  std::call_once(readied, [] {
    // No secret is kept: the library need not lock memory for one.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
  return std::make_unique<LibraryDigest>(algorithm_of(kind));
}

}  // namespace linkweft
