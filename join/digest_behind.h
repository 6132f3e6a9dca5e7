#pragma once
// Digests of the destination, computed while the copy writes it: a thread
// of its own reads the destination back through a descriptor of its own,
// just behind the copy, and feeds what it reads to every digest asked for
// of that stretch (the whole file's, each part's), so that the check at the
// end has only the last bytes left to read and no byte is read twice. The
// copy keeps its way (the kernel's copy, shared blocks): the bytes are read
// back from the system's cache as soon as they are written.
//
// Its reader is a worker of worker.h, under its rules: it makes read_at
// calls on its own descriptor and digests, nothing else; what reaches it is
// the state its lock guards. A stream's digest is the thread's from its
// adding until the thread ends, or takes it when the stream is whole.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "frame/guarded.h"
#include "join/digests.h"
#include "join/thread_starter.h"
#include "join/worker.h"

namespace linkweft {

class DigestBehind {
 public:
  DigestBehind(FileSystem& files, ThreadStarter& threads, Digests& digests);
  // Stops the thread, if one runs, and closes its descriptor.
  ~DigestBehind();
  DigestBehind(const DigestBehind&) = delete;
  DigestBehind& operator=(const DigestBehind&) = delete;

  // Opens the file at `path` for the digests, once it is the file whose
  // identity is `identity`. Whether it is open: not when it cannot be
  // opened so.
  bool open(const std::string& path, const FileIdentity& identity);
  bool is_open() const { return descriptor_ >= 0; }

  // A digest of `kind` over the file from `start`, up to where end_stream
  // ends it or else to the file's end; its place among the streams. No byte
  // from `start` on may have been read yet: it lies at or past what the
  // copy has written. Nothing when the digest library refuses `kind`.
  std::optional<std::size_t> add_stream(DigestKind kind, std::uint64_t start);
  void end_stream(std::size_t stream, std::uint64_t end);

  // The copy has written the file up to `end`: what lies before it is final.
  void written_up_to(std::uint64_t end);

  struct Stream {
    std::uint64_t bytes = 0;  // digested: the stretch's length
    std::string digest;       // lower-case hex
  };
  struct Result {
    CallResult failure = 0;  // a read that failed, or 0
    std::vector<Stream> streams;
  };
  // The file is whole and on its medium: reads what is left of every
  // stream and gives each digest. Only once, after an open that succeeded.
  Result finish();

 private:
  struct Digesting {
    std::unique_ptr<Digest> digest;  // until it is taken, into hex
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;
    std::uint64_t bytes = 0;
    std::string hex;
  };

  void read_on();
  // Whether the thread has something to do.
  bool may_go_on() const REQUIRES(worker_.mutex);
  // Where reading may stop: the end of the last stream still to be read,
  // when every such stream has one.
  std::uint64_t last_end() const REQUIRES(worker_.mutex);
  // Feeds `bytes`, read at `offset`, to the streams that cover them.
  void feed(std::span<const char> bytes, std::uint64_t offset) EXCLUDES(worker_.mutex);
  // Reads what is left on the main flow, where no thread could be had.
  void read_the_rest() EXCLUDES(worker_.mutex);

  FileSystem& files_;
  Digests& digests_;
  Worker worker_;
  bool no_thread_ = false;
  // Set before the thread starts and kept to the end: the thread's own.
  int descriptor_ = -1;
  std::vector<char> buffer_;

  // Added to as the copy goes on; never moved.
  std::deque<Digesting> streams_ GUARDED_BY(worker_.mutex);
  // The streams not yet read to their end, in the order added: the thread
  // looks at these only, however many parts there are.
  std::vector<std::size_t> active_ GUARDED_BY(worker_.mutex);
  std::uint64_t written_ GUARDED_BY(worker_.mutex) = 0;     // the copy's side: final up to here
  std::uint64_t digested_ GUARDED_BY(worker_.mutex) = 0;    // the thread's side: read up to here
  std::uint64_t stalled_at_ GUARDED_BY(worker_.mutex) = 0;  // a read found the file's end before written_ was this
  bool read_any_ GUARDED_BY(worker_.mutex) = false;
  bool finishing_ GUARDED_BY(worker_.mutex) = false;
  bool done_ GUARDED_BY(worker_.mutex) = false;
  CallResult failure_ GUARDED_BY(worker_.mutex) = 0;
};

}  // namespace linkweft
