#include "join/read_ahead.h"

#include <algorithm>

namespace linkweft {

ReadAhead::~ReadAhead() { worker_.stop(); }

void ReadAhead::start(Channels::PositionedReads reads, std::uint64_t from, std::uint64_t end) {
  stop();
  // Left unwritten, so that only the pages a copy reads into take memory.
  if (!buffers_) buffers_ = std::make_unique_for_overwrite<std::array<Buffer, pieces>>();
  in_turn_ = end - from <= read_in_turn_up_to;
  if (!in_turn_ && !worker_.started() && !no_thread_) {
    no_thread_ = !worker_.start([this] { read_on(); });  // slower without, never wrong
  }
  in_turn_ = in_turn_ || no_thread_;
  {
    const MutexLock held(worker_.mutex);
    reads_ = reads;
    read_offset_ = from;
    read_end_ = end;
    reading_ = from < end && !in_turn_;
  }
  next_offset_ = from;
  end_ = end;
  worker_.changed.notify_all();
}

ReadAhead::Piece ReadAhead::next() {
  MutexLock held(worker_.mutex);
  if (holding_) {
    slots_[(taken_slot_ + pieces - 1) % pieces].filled = false;
    holding_ = false;
    worker_.changed.notify_all();
  }
  if (in_turn_) {
    const std::size_t count = std::min<std::uint64_t>(piece_size, end_ - next_offset_);
    slots_[taken_slot_] = read_slot(*reads_, buffer(taken_slot_).first(count), next_offset_);
  }
  while (!slots_[taken_slot_].filled) worker_.changed.wait(held);
  const CallResult result = slots_[taken_slot_].result;
  const Piece piece{result, buffer(taken_slot_).first(result > 0 ? static_cast<std::size_t>(result) : 0),
                    slots_[taken_slot_].reason};
  taken_slot_ = (taken_slot_ + 1) % pieces;
  holding_ = true;
  next_offset_ = result > 0 ? next_offset_ + static_cast<std::uint64_t>(result) : end_;
  return piece;
}

void ReadAhead::stop() {
  MutexLock held(worker_.mutex);
  reading_ = false;
  while (reader_busy_) worker_.changed.wait(held);
  slots_.fill(Slot{});
  read_slot_ = 0;
  taken_slot_ = 0;
  holding_ = false;
  next_offset_ = 0;
  end_ = 0;
}

ReadAhead::Slot ReadAhead::read_slot(const Channels::PositionedReads& reads, std::span<char> into,
                                     std::uint64_t offset) {
  const CallResult result = reads.read_at(into, offset);
  return Slot{result, true, result < 0 ? reads.failure_reason(result) : Reason::none};
}

bool ReadAhead::can_read() const { return reading_ && !slots_[read_slot_].filled && read_offset_ < read_end_; }

void ReadAhead::read_on() {
  MutexLock held(worker_.mutex);
  for (;;) {
    while (!worker_.quitting() && !can_read()) worker_.changed.wait(held);
    if (worker_.quitting()) return;
    const std::size_t slot = read_slot_;
    const std::uint64_t offset = read_offset_;
    const Channels::PositionedReads reads = *reads_;
    const std::span<char> into = buffer(slot).first(std::min<std::uint64_t>(piece_size, read_end_ - offset));
    reader_busy_ = true;
    held.unlock();
    Slot read = read_slot(reads, into, offset);
    const CallResult result = read.result;
    held.lock();
    reader_busy_ = false;
    // Kept even when the stretch was stopped meanwhile: stop() clears the
    // ring once this read is over.
    slots_[slot] = std::move(read);
    read_slot_ = (slot + 1) % pieces;
    if (result > 0) read_offset_ += static_cast<std::uint64_t>(result);
    if (result <= 0) reading_ = false;
    worker_.changed.notify_all();
  }
}

}  // namespace linkweft
