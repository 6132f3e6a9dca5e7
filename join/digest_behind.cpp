#include "join/digest_behind.h"

#include <algorithm>
#include <limits>
#include <system_error>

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
    : files_(files), threads_(threads), digests_(digests) {}

DigestBehind::~DigestBehind() {
  {
    const std::lock_guard guard(lock_);
    quitting_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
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
    const std::lock_guard guard(lock_);
    // Reading begins at the lowest stream's start; a stream whose start has
    // been read past already is no more to be had.
    if (streams_.empty() || (!read_any_ && start < digested_)) digested_ = start;
    if (start < digested_) return std::nullopt;
    place = streams_.size();
    streams_.push_back(Digesting{std::move(digest), start, std::nullopt, 0, {}});
    active_.push_back(place);
  }
  if (!reader_.joinable()) start_thread();
  changed_.notify_all();
  return place;
}

void DigestBehind::end_stream(std::size_t stream, std::uint64_t end) {
  {
    const std::lock_guard guard(lock_);
    streams_[stream].end = end;
  }
  changed_.notify_all();
}

void DigestBehind::start_thread() {
  try {
    reader_ = threads_.start_thread([this] { read_on(); });
  } catch (const std::system_error&) {
    // No thread to be had: finish reads it all, on the main flow.
  }
}

void DigestBehind::written_up_to(std::uint64_t end) {
  if (descriptor_ < 0) return;
  {
    const std::lock_guard guard(lock_);
    written_ = std::max(written_, end);
  }
  changed_.notify_all();
}

std::uint64_t DigestBehind::last_end() const {
  std::uint64_t last = 0;
  for (const std::size_t index : active_) last = std::max(last, streams_[index].end.value_or(to_the_end));
  return last;
}

bool DigestBehind::may_go_on() const {
  if (quitting_ || finishing_) return true;
  return !streams_.empty() && written_ > digested_ && written_ != stalled_at_ && digested_ < last_end();
}

void DigestBehind::feed(std::span<const char> bytes, std::uint64_t offset) {
  // The streams there were when the bytes were asked for: one added since
  // starts where the copy had not yet written, past them.
  std::vector<std::pair<Digesting*, Overlap>> fed;
  std::vector<Digesting*> finished;
  {
    const std::lock_guard guard(lock_);
    for (const std::size_t index : active_) {
      Digesting& stream = streams_[index];
      const Overlap part = overlap(stream.start, stream.end, offset, offset + bytes.size());
      if (part.to > part.from) fed.emplace_back(&stream, part);
      if (stream.end && *stream.end <= offset + bytes.size()) finished.push_back(&stream);
    }
    // What ends within these bytes is done with.
    std::erase_if(active_, [&](std::size_t index) {
      return streams_[index].end && *streams_[index].end <= offset + bytes.size();
    });
  }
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
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return may_go_on(); });
    if (quitting_) return;
    const bool finishing = finishing_;
    const std::uint64_t offset = digested_;
    const std::uint64_t end = std::min(finishing ? to_the_end : written_, last_end());
    if (offset >= end) {
      if (!finishing) continue;
      done_ = true;
      changed_.notify_all();
      return;
    }
    const std::span<char> into = std::span(buffer_).first(std::min<std::uint64_t>(read_size, end - offset));
    guard.unlock();
    const CallResult got = files_.read_at(descriptor_, into, offset);
    if (got > 0) feed(into.first(static_cast<std::size_t>(got)), offset);
    guard.lock();
    read_any_ = true;
    if (got < 0 || (got == 0 && finishing)) {
      failure_ = got < 0 ? got : 0;
      done_ = true;
      changed_.notify_all();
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

DigestBehind::Result DigestBehind::finish() {
  if (reader_.joinable()) {
    std::unique_lock guard(lock_);
    finishing_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return done_; });
    guard.unlock();
    reader_.join();
  } else {
    const std::uint64_t last = last_end();
    while (digested_ < last) {
      const std::span<char> into = std::span(buffer_).first(std::min<std::uint64_t>(read_size, last - digested_));
      const CallResult got = files_.read_at(descriptor_, into, digested_);
      if (got <= 0) {
        failure_ = got;
        break;
      }
      feed(into.first(static_cast<std::size_t>(got)), digested_);
      digested_ += static_cast<std::uint64_t>(got);
    }
  }
  files_.close(descriptor_);
  descriptor_ = -1;
  Result result{failure_, {}};
  for (Digesting& stream : streams_) {
    if (stream.digest) stream.hex = stream.digest->hex();
    result.streams.push_back(Stream{stream.bytes, failure_ < 0 ? std::string() : stream.hex});
  }
  return result;
}

}  // namespace linkweft
