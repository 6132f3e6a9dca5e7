#pragma once
// Reads a stretch of the source on a thread of its own, into a small ring of
// buffers, while the copy writes what was read before: reading and writing
// overlap where the kernel cannot move the bytes itself. The copy still takes
// the stretch's pieces one by one and in order, so it writes, counts and
// fails exactly as with one buffer read and written in turn: a failed read
// is met after every piece before it has been written.
//
// The reader is a worker of worker.h, under its rules: the ring's state is
// what its lock guards; the read's buffer and descriptor the main flow
// leaves alone until the piece comes back or stop() returns. stop() comes
// before the source's channel closes, on every way out (the copy stops it as
// it unwinds), and the thread is joined when the object goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/channels.h"
#include "frame/guarded.h"
#include "join/thread_starter.h"
#include "join/worker.h"

namespace linkweft {

class ReadAhead {
 public:
  // Bytes of one read at most, and how many pieces the ring holds: 4 MiB in
  // all.
  static constexpr std::size_t piece_size = std::size_t{256} << 10;
  static constexpr std::size_t pieces = 16;
  // The copy writes a piece in parts this long at most. ext4 gives each
  // write page-cache folios as large as the write, and writes of 128 KiB
  // and more measured up to three times slower where the memory for larger
  // folios had to come back from a virtual machine's host; writes of 64 KiB
  // measured as quick as the kernel's own copy there, and as quick as
  // writes of 256 KiB on tmpfs.
  static constexpr std::size_t write_size = std::size_t{64} << 10;
  // A stretch the ring holds whole is read by the copy itself, between its
  // writes: for runs of data between holes, handing so few pieces between
  // threads measured slower than reading them in turn.
  static constexpr std::uint64_t read_in_turn_up_to = pieces * piece_size;

  // One read's outcome: its count (0 at the file's end) or failure, with
  // the system's words for a failure, and the bytes it read, valid until
  // the next call.
  struct Piece {
    CallResult result = 0;
    std::span<const char> bytes;
    Reason reason = Reason::none;
  };

  // The thread is asked of `threads` at the first stretch that needs it and
  // ends with the object.
  explicit ReadAhead(ThreadStarter& threads) : worker_(threads) {}
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading [from, end) through `reads`, dropping whatever the last
  // stretch still had ahead.
  void start(Channels::PositionedReads reads, std::uint64_t from, std::uint64_t end);

  // Where the next piece of the current stretch begins, and where the
  // stretch ends.
  std::uint64_t next_offset() const { return next_offset_; }
  std::uint64_t end() const { return end_; }

  // The next piece of the stretch, waiting for it to be read; a read that
  // gives 0 or fails ends the stretch. Only while next_offset() < end().
  Piece next();

  // Ends the stretch: returns once no read of it is under way.
  void stop();

 private:
  struct alignas(4096) Buffer {
    std::array<char, piece_size> bytes;
  };
  struct Slot {
    CallResult result = 0;
    bool filled = false;
    Reason reason = Reason::none;
  };

  // A read of `into` at `offset` through `reads`, filled; a failure's words
  // are asked on the thread that read, whose last failure it is.
  static Slot read_slot(const Channels::PositionedReads& reads, std::span<char> into, std::uint64_t offset);

  // The reader thread's loop.
  void read_on();
  // Whether a piece can be read now.
  bool can_read() const REQUIRES(worker_.mutex);
  // The bytes of slot `slot`.
  std::span<char> buffer(std::size_t slot) { return (*buffers_)[slot].bytes; }

  Worker worker_;

  // The thread's side: what to read and where the ring stands.
  std::unique_ptr<std::array<Buffer, pieces>> buffers_;  // made before the thread, kept to the end
  std::array<Slot, pieces> slots_ GUARDED_BY(worker_.mutex){};
  bool reading_ GUARDED_BY(worker_.mutex) = false;       // a stretch is being read
  bool reader_busy_ GUARDED_BY(worker_.mutex) = false;   // a read is under way without the lock
  std::size_t read_slot_ GUARDED_BY(worker_.mutex) = 0;  // where the reader puts its next piece
  std::uint64_t read_offset_ GUARDED_BY(worker_.mutex) = 0;
  std::uint64_t read_end_ GUARDED_BY(worker_.mutex) = 0;
  std::optional<Channels::PositionedReads> reads_ GUARDED_BY(worker_.mutex);

  // The copy's side, the main flow's alone.
  std::size_t taken_slot_ = 0;  // where the next piece is taken from
  bool holding_ = false;        // the piece last taken is still in use
  std::uint64_t next_offset_ = 0;
  std::uint64_t end_ = 0;
  bool no_thread_ = false;  // none could be started: every stretch is read in turn
  bool in_turn_ = false;    // next() reads the stretch itself
};

}  // namespace linkweft
