#include "join/append_loop.h"

#include <algorithm>
#include <span>

#include "frame/fatal_error.h"
#include "frame/pending_termination.h"
#include "join/channel_numbers.h"
#include "join/statements.h"

namespace linkweft {

namespace {

// Removes the progress line however the copy ends.
class ProgressLine {
 public:
  explicit ProgressLine(Display& display) : display_(display) {}
  ~ProgressLine() { display_.end_progress(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  Display& display_;
};

}  // namespace

AppendLoop::AppendLoop(Channels& channels, Report& report, Display& display)
    : channels_(channels), report_(report), display_(display) {}

void AppendLoop::append(std::string_view source_name) {
  enter_statement(statement::open_source);
  channels_.open_channel(source_name, 'B', channel::source, channel::record_length);
  enter_statement(statement::start_copy);
  report_.count_source(copy_source(channels_.channel_length(channel::source)));
  enter_statement(statement::close_source);
  channels_.close_channel(channel::source);
}

std::uint64_t AppendLoop::copy_source(std::uint64_t length) {
  const ProgressLine progress(display_);
  // Within one file a transfer must not read bytes that it is about to
  // overwrite: the destination runs ahead of the source by `lead` bytes, so no
  // transfer may be longer than that.
  const bool one_file = channels_.same_file(channel::source, channel::destination);
  const std::uint64_t lead = channels_.channel_position(channel::destination);
  const std::uint64_t largest = one_file && lead > 0 ? std::min(transfer_size, lead) : transfer_size;

  bool in_kernel = true;
  std::uint64_t copied = 0;
  while (copied < length) {
    take_pending_termination();  // a termination does not wait for the whole copy
    std::uint64_t moved = one_file ? 0 : skip_hole(length - copied);
    if (moved == 0) {
      const std::uint64_t count = std::min(length - copied, largest);
      moved = transfer(one_file ? count : up_to_next_hole(count), in_kernel);
    }
    if (moved == 0) break;  // the source shrank under us
    copied += moved;
    display_.show_progress(copied, length);
  }
  return copied;
}

// A hole in the source that would land past the destination's end is not
// written: the destination is extended over it instead, so it stays a hole.
// Returns the bytes skipped, 0 when the source has data here or the
// destination still holds old bytes to overwrite.
std::uint64_t AppendLoop::skip_hole(std::uint64_t count) {
  const std::uint64_t target = channels_.channel_position(channel::destination);
  if (target < channels_.channel_length(channel::destination)) return 0;
  enter_statement(statement::position_source);
  const std::uint64_t from = channels_.channel_position(channel::source);
  const std::uint64_t data = channels_.next_data_offset(channel::source);
  if (data <= from) return 0;
  const std::uint64_t hole = std::min(data - from, count);
  channels_.seek_channel(channel::source, static_cast<long double>(from + hole));
  enter_statement(statement::write_destination);
  channels_.skip_to(channel::destination, target + hole);
  return hole;
}

// A transfer from data ends where the data does, so the hole after it is
// skipped rather than written out. One from inside a hole, over old
// destination bytes, is not cut.
std::uint64_t AppendLoop::up_to_next_hole(std::uint64_t count) {
  const std::uint64_t from = channels_.channel_position(channel::source);
  const std::uint64_t hole = channels_.next_hole_offset(channel::source);
  return hole > from ? std::min(count, hole - from) : count;
}

std::uint64_t AppendLoop::transfer(std::uint64_t count, bool& in_kernel) {
  if (in_kernel) {
    enter_statement(statement::write_destination);
    const auto moved = channels_.copy_between_channels(channel::source, channel::destination, count);
    if (moved && *moved > 0) return *moved;
    // Refused, failed or no bytes: the buffer path either confirms the end or
    // reports the failure from the call it came from.
    in_kernel = false;
  }
  return transfer_through_buffer(count);
}

std::uint64_t AppendLoop::transfer_through_buffer(std::uint64_t count) {
  if (buffer_.empty()) buffer_.resize(transfer_size);
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer_.size()));
  enter_statement(statement::read_source);
  const std::size_t got = channels_.read_channel_into(channel::source, std::span(buffer_.data(), wanted));
  if (got == 0) return 0;
  enter_statement(statement::write_destination);
  channels_.write_channel_from(channel::destination, std::span<const char>(buffer_.data(), got));
  return got;
}

}  // namespace linkweft
