#include "join/digest_behind.h"

#include <algorithm>
#include <limits>
#include <span>
#include <system_error>

namespace linkweft {

namespace {
// Reads of a mebibyte: large enough that the calls cost nothing beside the
// digest, small enough to follow the copy closely.
constexpr std::size_t read_size = std::size_t{1} << 20;
constexpr std::uint64_t to_the_end = std::numeric_limits<std::uint64_t>::max();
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

bool DigestBehind::start(const std::string& path, const FileIdentity& identity, DigestKind kind) {
  if (kind_) return false;
  const CallResult opened = files_.open(path, OpenMode::read_existing);
  if (opened < 0) return false;
  const int descriptor = static_cast<int>(opened);
  FileStatus status;
  if (files_.status(descriptor, status) != 0 || status.identity != identity) {
    files_.close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  kind_ = kind;
  digest_ = digests_.start(kind);
  buffer_.resize(read_size);
  try {
    reader_ = threads_.start_thread([this] { read_on(); });
  } catch (const std::system_error&) {
    // No thread to be had: finish reads it all, on the main flow.
  }
  return true;
}

void DigestBehind::written_up_to(std::uint64_t end) {
  if (!kind_) return;
  {
    const std::lock_guard guard(lock_);
    written_ = std::max(written_, end);
  }
  changed_.notify_all();
}

bool DigestBehind::may_go_on() const {
  return quitting_ || finishing_ || (written_ > digested_ && written_ != stalled_at_);
}

void DigestBehind::read_on() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return may_go_on(); });
    if (quitting_) return;
    const bool finishing = finishing_;
    const std::uint64_t offset = digested_;
    const std::uint64_t end = finishing ? to_the_end : written_;
    const std::span<char> into = std::span(buffer_).first(std::min<std::uint64_t>(read_size, end - offset));
    guard.unlock();
    const CallResult got = files_.read_at(descriptor_, into, offset);
    if (got > 0) digest_->add(into.first(static_cast<std::size_t>(got)));
    guard.lock();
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
    for (;;) {
      const CallResult got = files_.read_at(descriptor_, buffer_, digested_);
      if (got <= 0) {
        failure_ = got;
        break;
      }
      digest_->add(std::span(buffer_).first(static_cast<std::size_t>(got)));
      digested_ += static_cast<std::uint64_t>(got);
    }
  }
  files_.close(descriptor_);
  descriptor_ = -1;
  return Result{failure_, digested_, failure_ < 0 ? std::string() : digest_->hex()};
}

}  // namespace linkweft
