#pragma once
// The threads the join runs beside the main flow, and their rules. Two
// workers may run at once, each in a Worker of its own:
//   - the read-ahead (read_ahead.h): reads the next stretch of a source into
//     its ring while the copy writes the last one;
//   - the digest behind the copy (digest_behind.h): reads the destination
//     back as the copy writes it and digests each stretch asked for.
// A mend from PAR2 volumes (mending.h) runs threads of a third kind, for a
// batch of its arithmetic at a time: each multiplies and adds its own
// stretch of buffers that the main flow filled and leaves alone until it has
// joined them all; they make no call, share no field and take no lock, and
// are started through the same ThreadStarter. The slices of a file that a
// PAR2 index finds damaged are digested again the same way, a run of slices
// on each thread: each reads on a descriptor of its own, opened and closed
// by the main flow around them, and digests what it read.
// Each worker follows these rules:
//   - What runs on it: its owner's loop alone, which makes FileSystem::read_at
//     calls on a descriptor nothing else uses meanwhile and, for the digest,
//     Digest::add and Digest::hex, and nothing else: no statement mark, no
//     fatal error, no screen, no key, no flag of the frame. A read's failure
//     travels back as a CallResult and is raised on the main flow.
//   - What reaches it: the fields its owner's lock (Worker::mutex) guards,
//     marked GUARDED_BY so that clang's analysis checks each use, and the
//     buffer of a read under way, which the main flow leaves alone until
//     the read is over.
//   - How it starts: through the host's ThreadStarter, which starts it with
//     every signal from outside blocked, so that breaks, terminations,
//     stops and resizes are handled on the main flow; a crash on it still
//     restores the terminal, the fatal handlers being the whole process's.
//     Where no thread can be had, its owner does the work on the main flow.
//   - How it ends: stop() sets quitting() under the lock and wakes it; its
//     loop returns; the thread is joined, before its owner's fields go.
//   - What each seam must allow meanwhile: the file system, read_at on a
//     worker while the main flow makes any call (file_system.h); a digest,
//     its use on another thread than the one that started it (digests.h).

#include <functional>
#include <thread>

#include "frame/guarded.h"
#include "join/thread_starter.h"

namespace linkweft {

class Worker {
 public:
  explicit Worker(ThreadStarter& threads) : threads_(threads) {}
  // Its owner stops it first, while what the loop uses is still there.
  ~Worker() { stop(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `loop` on a thread of its own; false where none can be had.
  bool start(std::function<void()> loop);
  bool started() const { return thread_.joinable(); }

  // Tells the loop to end (quitting() turns true and it is woken) and
  // waits for it.
  void stop() EXCLUDES(mutex);
  bool quitting() const REQUIRES(mutex) { return quitting_; }

  // What the worker and its owner share is guarded by this; a change of it
  // is told through `changed`.
  mutable Mutex mutex;
  CondVar changed;

 private:
  ThreadStarter& threads_;
  bool quitting_ GUARDED_BY(mutex) = false;
  std::thread thread_;
};

}  // namespace linkweft
