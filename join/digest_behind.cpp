#include "join/digest_behind.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "frame/pending_termination.h"

namespace linkweft {

namespace {
// Reads of a mebibyte: large enough that the calls cost nothing beside the
// digest, small enough to follow the copy closely.
constexpr std::size_t read_size = std::size_t{1} << 20;
constexpr std::uint64_t to_the_end = std::numeric_limits<std::uint64_t>::max();

// The stretch of a stream from `start` to `end` (or to the file's end) that
// lies in [from, to).
struct Overlap {
  std::uint64_t from;
  std::uint64_t to;
};
Overlap overlap(std::uint64_t start, std::optional<std::uint64_t> end, std::uint64_t from, std::uint64_t to) {
  const std::uint64_t first = std::max(start, from);
  const std::uint64_t last = std::min(end.value_or(to_the_end), to);
  return Overlap{first, std::max(first, last)};
}
}  // namespace

DigestBehind::DigestBehind(FileSystem& files, ThreadStarter& threads, Digests& digests)
    : files_(files), digests_(digests), worker_(threads) {}

DigestBehind::~DigestBehind() {
  worker_.stop();
  if (descriptor_ >= 0) files_.close(descriptor_);
}

bool DigestBehind::open(const std::string& path, const FileIdentity& identity) {
  if (descriptor_ >= 0) return true;
  const CallResult opened = files_.open(path, OpenMode::read_existing);
  if (opened < 0) return false;
  const int descriptor = static_cast<int>(opened);
  FileStatus status;
  if (files_.status(descriptor, status) != 0 || status.identity != identity) {
    files_.close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  buffer_.resize(read_size);
  return true;
}

std::optional<std::size_t> DigestBehind::add_stream(DigestKind kind, std::uint64_t start) {
  std::unique_ptr<Digest> digest = digests_.start(kind);
  if (!digest) return std::nullopt;
  std::size_t place = 0;
  {
    const MutexLock held(worker_.mutex);
    // Reading begins at the lowest stream's start; a stream whose start has
    // been read past already is no more to be had.
    if (streams_.empty() || (!read_any_ && start < digested_)) digested_ = start;
    if (start < digested_) return std::nullopt;
    place = streams_.size();
    streams_.push_back(Digesting{std::move(digest), start, std::nullopt, 0, {}});
    active_.push_back(place);
  }
  if (!worker_.started() && !no_thread_) {
    // Without a thread, finish reads it all, on the main flow.
    no_thread_ = !worker_.start([this] { read_on(); });
  }
  worker_.changed.notify_all();
  return place;
}

void DigestBehind::end_stream(std::size_t stream, std::uint64_t end) {
  {
    const MutexLock held(worker_.mutex);
    streams_[stream].end = end;
  }
  worker_.changed.notify_all();
}

void DigestBehind::written_up_to(std::uint64_t end) {
  if (descriptor_ < 0) return;
  {
    const MutexLock held(worker_.mutex);
    written_ = std::max(written_, end);
  }
  worker_.changed.notify_all();
}

std::uint64_t DigestBehind::last_end() const {
  std::uint64_t last = 0;
  for (const std::size_t index : active_) last = std::max(last, streams_[index].end.value_or(to_the_end));
  return last;
}

bool DigestBehind::may_go_on() const {
  if (worker_.quitting() || finishing_) return true;
  return !streams_.empty() && written_ > digested_ && written_ != stalled_at_ && digested_ < last_end();
}

void DigestBehind::feed(std::span<const char> bytes, std::uint64_t offset) {
  // The streams there were when the bytes were asked for: one added since
  // starts where the copy had not yet written, past them.
  std::vector<std::pair<Digesting*, Overlap>> fed;
  std::vector<Digesting*> finished;
  {
    const MutexLock held(worker_.mutex);
    for (const std::size_t index : active_) {
      Digesting& stream = streams_[index];
      const Overlap part = overlap(stream.start, stream.end, offset, offset + bytes.size());
      if (part.to > part.from) fed.emplace_back(&stream, part);
      if (stream.end && *stream.end <= offset + bytes.size()) finished.push_back(&stream);
    }
    // What ends within these bytes is done with.
    std::size_t kept = 0;
    for (const std::size_t index : active_) {
      if (!streams_[index].end || *streams_[index].end > offset + bytes.size()) active_[kept++] = index;
    }
    active_.resize(kept);
  }
  // A stream's digest and counts are the thread's alone until it ends.
  for (auto& [stream, part] : fed) {
    stream->digest->add(bytes.subspan(part.from - offset, part.to - part.from));
    stream->bytes += part.to - part.from;
  }
  // A part's digest is taken as soon as it is whole, its state let go.
  for (Digesting* stream : finished) {
    stream->hex = stream->digest->hex();
    stream->digest.reset();
  }
}

void DigestBehind::read_on() {
  MutexLock held(worker_.mutex);
  for (;;) {
    while (!may_go_on()) worker_.changed.wait(held);
    if (worker_.quitting()) return;
    const bool finishing = finishing_;
    const std::uint64_t offset = digested_;
    const std::uint64_t end = std::min(finishing ? to_the_end : written_, last_end());
    if (offset >= end) {
      if (!finishing) continue;
      done_ = true;
      worker_.changed.notify_all();
      return;
    }
    const std::span<char> into = std::span(buffer_).first(std::min<std::uint64_t>(read_size, end - offset));
    held.unlock();
    const CallResult got = files_.read_at(descriptor_, into, offset);
    if (got > 0) feed(into.first(static_cast<std::size_t>(got)), offset);
    held.lock();
    read_any_ = true;
    if (got < 0 || (got == 0 && finishing)) {
      failure_ = got < 0 ? got : 0;
      done_ = true;
      worker_.changed.notify_all();
      return;
    }
    if (got == 0) {
      // The copy has moved past a hole it has not yet written: wait for it
      // to write on.
      stalled_at_ = written_;
      continue;
    }
    digested_ += static_cast<std::uint64_t>(got);
  }
}

void DigestBehind::read_the_rest() {
  for (;;) {
    std::uint64_t offset = 0;
    std::uint64_t last = 0;
    {
      const MutexLock held(worker_.mutex);
      offset = digested_;
      last = last_end();
    }
    if (offset >= last) return;
    const std::span<char> into = std::span(buffer_).first(std::min<std::uint64_t>(read_size, last - offset));
    const CallResult got = files_.read_at(descriptor_, into, offset);
    if (got <= 0) {
      const MutexLock held(worker_.mutex);
      failure_ = got;
      return;
    }
    feed(into.first(static_cast<std::size_t>(got)), offset);
    const MutexLock held(worker_.mutex);
    digested_ += static_cast<std::uint64_t>(got);
  }
}

DigestBehind::Result DigestBehind::finish() {
  if (worker_.started()) {
    MutexLock held(worker_.mutex);
    finishing_ = true;
    worker_.changed.notify_all();
    // Woken now and then to take a stop, which need not wait for the rest.
    while (!done_) {
      worker_.changed.wait_for(held, std::chrono::milliseconds(20));
      if (!done_) take_stop_before_done();
    }
  } else {
    read_the_rest();
  }
  worker_.stop();
  files_.close(descriptor_);
  descriptor_ = -1;
  const MutexLock held(worker_.mutex);
  Result result{failure_, {}};
  for (Digesting& stream : streams_) {
    if (stream.digest) stream.hex = stream.digest->hex();
    result.streams.push_back(Stream{stream.bytes, failure_ < 0 ? std::string() : stream.hex});
  }
  return result;
}

}  // namespace linkweft
