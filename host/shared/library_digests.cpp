#include "host/shared/library_digests.h"

#include <gcrypt.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

// Built in from Debian's header alone, on every host: no library to link.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace linkweft {

namespace {

std::string hex_of(const unsigned char* bytes, std::size_t length) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

// libgcrypt's algorithm for `kind`; nothing for a kind it has not.
std::optional<int> algorithm_of(DigestKind kind) {
  switch (kind) {
    case DigestKind::md5: return GCRY_MD_MD5;
    case DigestKind::sha1: return GCRY_MD_SHA1;
    case DigestKind::sha224: return GCRY_MD_SHA224;
    case DigestKind::sha256: return GCRY_MD_SHA256;
    case DigestKind::sha384: return GCRY_MD_SHA384;
    case DigestKind::sha512: return GCRY_MD_SHA512;
    case DigestKind::sha3_224: return GCRY_MD_SHA3_224;
    case DigestKind::sha3_256: return GCRY_MD_SHA3_256;
    case DigestKind::sha3_384: return GCRY_MD_SHA3_384;
    case DigestKind::sha3_512: return GCRY_MD_SHA3_512;
    case DigestKind::blake2b_512: return GCRY_MD_BLAKE2B_512;
    case DigestKind::crc32: return GCRY_MD_CRC32;
    case DigestKind::blake3:
    case DigestKind::xxh64:
    case DigestKind::xxh128: break;
  }
  return std::nullopt;
}

class LibraryDigest final : public Digest {
 public:
  LibraryDigest(gcry_md_hd_t handle, int algorithm) : handle_(handle), algorithm_(algorithm) {}
  ~LibraryDigest() override { gcry_md_close(handle_); }
  LibraryDigest(const LibraryDigest&) = delete;
  LibraryDigest& operator=(const LibraryDigest&) = delete;

  void add(std::span<const char> bytes) override { gcry_md_write(handle_, bytes.data(), bytes.size()); }

  std::string hex() override { return hex_of(gcry_md_read(handle_, algorithm_), gcry_md_get_algo_dlen(algorithm_)); }

 private:
  gcry_md_hd_t handle_;
  int algorithm_;
};

// XXH64 and XXH128 in their canonical form, as xxhsum writes them.
class XxhDigest final : public Digest {
 public:
  explicit XxhDigest(bool wide) : wide_(wide) {
    if (wide_) {
      XXH3_128bits_reset(&state128_);
    } else {
      XXH64_reset(&state64_, 0);
    }
  }
  void add(std::span<const char> bytes) override {
    if (wide_) {
      XXH3_128bits_update(&state128_, bytes.data(), bytes.size());
    } else {
      XXH64_update(&state64_, bytes.data(), bytes.size());
    }
  }
  std::string hex() override {
    if (wide_) {
      XXH128_canonical_t canonical;
      XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state128_));
      return hex_of(canonical.digest, sizeof canonical.digest);
    }
    XXH64_canonical_t canonical;
    XXH64_canonicalFromHash(&canonical, XXH64_digest(&state64_));
    return hex_of(canonical.digest, sizeof canonical.digest);
  }

 private:
  bool wide_;
  XXH3_state_t state128_{};
  XXH64_state_t state64_{};
};

void ready_the_library() {
  static std::once_flag readied;
  std::call_once(readied, [] {
    // No secret is kept: the library need not lock memory for one.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

}  // namespace

bool LibraryDigests::knows(DigestKind kind) const {
  return kind == DigestKind::xxh64 || kind == DigestKind::xxh128 || algorithm_of(kind).has_value();
}

std::unique_ptr<Digest> LibraryDigests::start(DigestKind kind) {
  if (kind == DigestKind::xxh64 || kind == DigestKind::xxh128) {
    return std::make_unique<XxhDigest>(kind == DigestKind::xxh128);
  }
  const std::optional<int> algorithm = algorithm_of(kind);
  if (!algorithm) return nullptr;
  ready_the_library();
  gcry_md_hd_t handle = nullptr;
  // A library in FIPS mode refuses MD5 here: no digest, which the check says.
  if (gcry_md_open(&handle, *algorithm, 0) != 0) return nullptr;
  return std::make_unique<LibraryDigest>(handle, *algorithm);
}

}  // namespace linkweft
