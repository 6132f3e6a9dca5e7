#pragma once
// The seam through which the join computes the digest of what it joined,
// to check it against the checksum file that came with the parts. A host
// gives it from a maintained library.

#include <memory>
#include <span>
#include <string>

#include "files/digest_kinds.h"

namespace linkweft {

class Digest {
 public:
  virtual ~Digest() = default;

  // Takes the next bytes.
  virtual void add(std::span<const char> bytes) = 0;

  // The digest of every byte added, in lower-case hex (a CRC-32 as its 8
  // digits, most significant first). Called once, after the last add.
  virtual std::string hex() = 0;
};

class Digests {
 public:
  virtual ~Digests() = default;

  // Whether this host computes digests of `kind` at all.
  virtual bool knows(DigestKind kind) const = 0;

  // A digest of `kind` over no bytes yet; nothing when the library refuses
  // it here (one run in FIPS mode refuses MD5). Safe to call, and the
  // digest it gives safe to use, on another thread than the main flow.
  virtual std::unique_ptr<Digest> start(DigestKind kind) = 0;
};

}  // namespace linkweft
