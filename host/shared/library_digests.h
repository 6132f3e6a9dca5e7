#pragma once
// The digests of the join, from libgcrypt (hardware-accelerated where the
// processor can: SHA extensions on x86-64, the crypto extensions of ARMv8),
// and XXH64 and XXH128 from xxhash's header, for every host the program is
// built for. BLAKE3 is known to neither.

#include "join/digests.h"

namespace linkweft {

class LibraryDigests final : public Digests {
 public:
  // The library is readied at the first digest only: a run without a
  // checksum file never touches it (its start-up reads files of the system,
  // and ends the process when one is there but cannot be read, as when no
  // descriptor is left).
  bool knows(DigestKind kind) const override;
  std::unique_ptr<Digest> start(DigestKind kind) override;
};

}  // namespace linkweft
