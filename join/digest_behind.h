#pragma once
// The digest of the destination, computed while the copy writes it: a
// thread of its own reads the destination back through a descriptor of its
// own, just behind the copy, and digests what it reads, so that the check
// at the end has only the last bytes left to read. The copy keeps its way
// (the kernel's copy, shared blocks): the bytes are read back from the
// system's cache as soon as they are written.
//
// Its thread follows the rules of read_ahead.h: it makes read_at calls on
// its descriptor and digests, nothing else; what reaches it is the state
// below, under lock_.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

  // Starts a digest of `kind` over the file at `path`, read from its first
  // byte, once it is the file whose identity is `identity`. Whether it
  // started: not when the file cannot be opened so, nor when a digest runs
  // already.
  bool start(const std::string& path, const FileIdentity& identity, DigestKind kind);

  // The kind of the digest that runs, if one does.
  std::optional<DigestKind> running() const { return kind_; }

  // The copy has written the file up to `end`: what lies before it is final.
  void written_up_to(std::uint64_t end);

  struct Result {
    CallResult failure = 0;  // a read that failed, or 0
    std::uint64_t size = 0;  // the bytes read: the file's length
    std::string digest;      // lower-case hex
  };
  // The file is whole and on its medium: reads the rest to its end and gives
  // the digest of it all. Only once, after a start that succeeded.
  Result finish();

 private:
  void read_on();
  // Whether the thread has something to do; with the lock held.
  bool may_go_on() const;

  FileSystem& files_;
  ThreadStarter& threads_;
  Digests& digests_;
  std::optional<DigestKind> kind_;
  int descriptor_ = -1;
  std::unique_ptr<Digest> digest_;
  std::vector<char> buffer_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t written_ = 0;     // the copy's side: final up to here
  std::uint64_t digested_ = 0;    // the thread's side: digested up to here
  std::uint64_t stalled_at_ = 0;  // a read found the file's end before written_ was this
  bool finishing_ = false;
  bool quitting_ = false;
  bool done_ = false;
  CallResult failure_ = 0;
  std::thread reader_;
};

}  // namespace linkweft
