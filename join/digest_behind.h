#pragma once
// Digests of the destination, computed while the copy writes it: a thread
// of its own reads the destination back through a descriptor of its own,
// just behind the copy, and feeds what it reads to every digest asked for
// of that stretch (the whole file's, each part's), so that the check at the
// end has only the last bytes left to read and no byte is read twice. The
// copy keeps its way (the kernel's copy, shared blocks): the bytes are read
// back from the system's cache as soon as they are written.
//
// Its thread follows the rules of read_ahead.h: it makes read_at calls on
// its descriptor and digests, nothing else; what reaches it is the state
// below, under lock_.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "files/file_system.h"
#include "join/digests.h"
#include "join/thread_starter.h"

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
  // Whether the thread has something to do; with the lock held.
  bool may_go_on() const;
  // Where reading may stop: the end of the last stream still to be read,
  // when every such stream has one; with the lock held.
  std::uint64_t last_end() const;
  // Feeds `bytes`, read at `offset`, to the streams that cover them.
  void feed(std::span<const char> bytes, std::uint64_t offset);
  void start_thread();

  FileSystem& files_;
  ThreadStarter& threads_;
  Digests& digests_;
  int descriptor_ = -1;
  std::vector<char> buffer_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Digesting> streams_;  // added to as the copy goes on; never moved
  // The streams not yet read to their end, in the order added: the thread
  // looks at these only, however many parts there are.
  std::vector<std::size_t> active_;
  std::uint64_t written_ = 0;     // the copy's side: final up to here
  std::uint64_t digested_ = 0;    // the thread's side: read up to here
  std::uint64_t stalled_at_ = 0;  // a read found the file's end before written_ was this
  bool read_any_ = false;
  bool finishing_ = false;
  bool quitting_ = false;
  bool done_ = false;
  CallResult failure_ = 0;
  std::thread reader_;
};

}  // namespace linkweft
