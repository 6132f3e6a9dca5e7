#pragma once
// A PAR2 recovery set's damaged input slices rebuilt from the recovery
// slices beside it (par2_recovery.h) and written in their place in the
// destination; no other file is ever written.
//
// The slices are rebuilt a stripe at a time, the same stretch of every
// slice: the recovery slices' stretch less what every whole input slice
// gives to it, then the missing slices' stretch from those by the inverse
// of their matrix. A stripe is as wide as the memory allowed holds the
// recovery slices' and one input slice's stretch, so that a large set takes
// several passes over its files rather than all of it in memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "files/file_system.h"
#include "files/par2_index.h"
#include "files/par2_recovery.h"
#include "join/digests.h"
#include "join/thread_starter.h"

namespace linkweft {

// Where one file of a recovery set is read: a stretch of a file on the
// disk from `start`, or nowhere when `path` is empty (every slice of it
// missing).
struct MendFile {
  const Par2File* file = nullptr;
  std::string path;
  std::uint64_t start = 0;
  bool written_there = false;  // the destination: rebuilt slices go there
};

// A Recovery Slice packet found in a PAR2 file.
struct RecoveryPacket {
  std::string path;   // as found on the disk
  std::string shown;  // as the user would name it
  std::uint64_t offset = 0;
  std::uint32_t exponent = 0;
};

// The slices rebuilt: for each file of the set (as given), the numbers of
// its slices, and the PAR2 files the recovery slices came from, in order.
struct Mended {
  std::vector<std::vector<std::size_t>> slices;
  std::vector<std::string> volumes;
  // Packets whose MD5 proved them damaged, passed over for others.
  std::vector<const RecoveryPacket*> passed_over;
};

class Mending {
 public:
  static constexpr std::size_t default_memory = std::size_t{256} << 20;

  // The arithmetic runs on `workers` threads from `threads` besides the
  // main flow's (none: the main flow alone). `step` is called between
  // stretches of work, with the share done (0 to 1), so that the caller
  // can show it and take a stop.
  Mending(FileSystem& files, Digests& digests, ThreadStarter* threads, std::size_t workers,
          std::size_t memory = default_memory, std::function<void(double)> step = nullptr);

  // Rebuilds the slices `damaged` names (for each of `files`, in the order
  // of the index's recovery set, its damaged slices' numbers, ascending) from
  // `packets`. What it did, or why it could not, in words ("needs 2 more
  // recovery slices; 26 are here").
  std::variant<Mended, std::string> mend(const Par2Index& index, const std::vector<MendFile>& files,
                                         const std::vector<std::vector<std::size_t>>& damaged,
                                         const std::vector<RecoveryPacket>& packets);

 private:
  // `into[j]` ^= the sum over b of factors[b * into.size() + j] * from[b],
  // over the bytes [0, width) of each, shared among the threads.
  void multiply_add_all(const std::vector<std::span<const unsigned char>>& from,
                        const std::vector<gf16::Multiplier>& factors, std::vector<std::vector<unsigned char>>& into,
                        std::size_t width);

  FileSystem& files_;
  Digests& digests_;
  ThreadStarter* threads_;
  std::size_t workers_;
  std::size_t memory_;
  std::function<void(double)> step_;
};

}  // namespace linkweft
