#include "join/append_loop.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "join/channel_numbers.h"
#include "join/statements.h"

namespace linkweft {

namespace {

constexpr std::uint64_t no_end_known = std::numeric_limits<std::uint64_t>::max();
using Clock = CopyProgress::Clock;

}  // namespace

AppendLoop::AppendLoop(Channels& channels, Report& report, ProgressDisplay& progress, ThreadStarter& threads,
                       CopyProgress::Now now)
    : channels_(channels), report_(report), progress_(progress), now_(std::move(now)), read_ahead_(threads) {}

bool AppendLoop::append(std::string_view source_name) {
  enter_statement(statement::open_source);
  channels_.open_source_channel(source_name, channel::source);
  const bool made = channels_.channel_created(channel::source);
  copy_open_source(source_name);
  return made;
}

void AppendLoop::append_part(std::string_view part_name, const FileIdentity& examined) {
  enter_statement(statement::open_source);
  channels_.open_existing_channel(part_name, channel::source);
  if (channels_.channel_identity(channel::source) != examined) {
    const bool run_file = channels_.same_file(channel::source, channel::destination) ||
                          channels_.same_file(channel::source, channel::report);
    channels_.close_channel(channel::source);
    if (run_file) raise_fatal_error(error::channel_already_open, std::string(part_name), "is now this run's own file");
    raise_fatal_error(error::file_not_found, std::string(part_name), "is another file than the set's part");
  }
  copy_open_source(part_name);
}

void AppendLoop::append_named(std::string_view source_name) {
  enter_statement(statement::open_source);
  channels_.open_existing_channel(source_name, channel::source, Channels::Spelling::any_case);
  copy_open_source(source_name);
}

void AppendLoop::copy_open_source(std::string_view name) {
  enter_statement(statement::start_copy);
  const std::uint64_t length = channels_.channel_length(channel::source);
  const std::uint64_t copied = take_resumed(name, length) ? pass_resumed(length) : copy_source(name, length);
  if (set_) {
    set_->copied += copied;
    ++set_->part;
  }
  report_.count_source(copied);
  enter_statement(statement::close_source);
  channels_.close_channel(channel::source);
}

bool AppendLoop::take_resumed(std::string_view name, std::uint64_t length) {
  if (next_resumed_ == resumed_.size()) return false;
  const ResumeCount& next = resumed_[next_resumed_++];
  if (next.name != name) {
    raise_fatal_error(error::file_not_found, std::string(name),
                      "is not " + next.name + ", which report.txt counts next");
  }
  if (length != next.count) {
    raise_fatal_error(error::file_not_found, std::string(name),
                      "is no longer the " + std::to_string(next.count) + " bytes report.txt counts");
  }
  return true;
}

std::uint64_t AppendLoop::pass_resumed(std::uint64_t count) {
  // Its bytes stand in the destination already: read back by a proof's
  // check, never copied again.
  channels_.set_channel_position(channel::destination, channels_.channel_position(channel::destination) + count);
  tell_written();
  return count;
}

void AppendLoop::append_missing(std::uint64_t length) {
  enter_statement(statement::start_copy);
  const std::uint64_t from = channels_.channel_position(channel::destination);
  enter_statement(statement::write_destination);
  // Over bytes the file holds already, zeros are written; past its end the
  // file is extended over them.
  const std::uint64_t end = channels_.file_end(channel::destination);
  static const std::string zeros(std::size_t{1} << 20, '\0');
  for (std::uint64_t at = from; at < std::min(end, from + length);) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), std::min(end, from + length) - at));
    channels_.write_channel_from(channel::destination, std::span(zeros).first(count));
    at += count;
  }
  if (channels_.channel_position(channel::destination) < from + length)
    channels_.skip_to(channel::destination, from + length);
  channels_.settle_length(channel::destination);
  tell_written();
  report_.count_source(length);
  if (set_) {
    set_->copied += length;
    ++set_->part;
  }
}

void AppendLoop::begin_set(std::size_t parts, std::uint64_t total) { set_.emplace(progress_, now_, parts, total); }

void AppendLoop::report_progress(CopyProgress& progress, std::string_view name, std::uint64_t copied,
                                 std::uint64_t length) {
  if (!set_) {
    progress.report(Progress{name, copied, length, 0, 0, 0, break_pending()});
    return;
  }
  // A part that grew since the pattern saw it counts as it is now.
  const std::uint64_t total = std::max(set_->total, set_->copied + length);
  progress.report(Progress{name, set_->copied + copied, total, 0, set_->part, set_->parts, break_pending()});
}

std::uint64_t AppendLoop::copy_source(std::string_view name, std::uint64_t length) {
  std::optional<CopyProgress> own_progress;
  CopyProgress& progress = set_ ? set_->progress : own_progress.emplace(progress_, now_);
  size_ = TransferSize{};
  way_ = CopyWay(length);
  destination_end_.reset();
  // No read may outlive the copy: its source is closed next, or on the way out.
  struct StopReading {
    ReadAhead& read_ahead;
    ~StopReading() { read_ahead.stop(); }
  } const stop_reading{read_ahead_};
  // A file without holes is one run of data: looking for holes costs a scan
  // of the whole file on some file systems.
  enter_statement(statement::position_source);
  run_ = channels_.may_have_holes(channel::source) ? Run{} : Run{false, no_end_known};
  // Within one file a transfer must not read bytes that it is about to
  // overwrite: the destination runs ahead of the source by `lead` bytes, so no
  // transfer may be longer than that. Holes are not looked for there.
  const bool one_file = channels_.same_file(channel::source, channel::destination);
  const std::uint64_t lead = channels_.channel_position(channel::destination);
  const std::uint64_t longest = one_file && lead > 0 ? lead : no_end_known;

  // A set's part shows where the set stands as it starts.
  if (set_) report_progress(progress, name, 0, length);
  std::uint64_t copied = 0;
  while (copied < length) {
    // A termination, or a second break, does not wait for the whole copy.
    take_pending_termination();
    if (break_repeated()) take_break();
    const std::uint64_t left = length - copied;
    const std::uint64_t moved = one_file ? transfer(std::min(left, longest)) : copy_from_run(left);
    if (moved == 0) break;  // the source shrank under us
    copied += moved;
    report_progress(progress, name, copied, length);
    tell_written();
  }
  enter_statement(statement::write_destination);
  channels_.settle_length(channel::destination);
  tell_written();
  return copied;
}

void AppendLoop::tell_written() {
  if (written_) written_(channels_.channel_position(channel::destination));
}

// One transfer, or one hole crossed, within the run the source stands in.
std::uint64_t AppendLoop::copy_from_run(std::uint64_t left) {
  const std::uint64_t from = channels_.channel_position(channel::source);
  if (from >= run_.end) find_run(from);
  const std::uint64_t in_run = std::min(left, run_.end - from);
  return run_.hole ? cross_hole(in_run) : transfer(in_run);
}

void AppendLoop::find_run(std::uint64_t from) {
  enter_statement(statement::position_source);
  // Where a hole ends its data begins; only where that data ends is unknown.
  const bool data_here = run_.hole && from == run_.end;
  if (!data_here) {
    const std::uint64_t data = channels_.next_data_offset(channel::source);
    if (data > from) {
      run_ = Run{true, data};
      return;
    }
  }
  // A hole found right here has been punched since: copy on as data.
  const std::uint64_t hole = channels_.next_hole_offset(channel::source);
  run_ = Run{false, hole > from ? hole : no_end_known};
}

// A hole that lands past the destination file's end is not written: the file
// is extended over it instead, so it stays a hole. Over bytes the file holds
// already, whichever channel wrote them, the hole's zeros are copied as data,
// up to where those bytes end.
std::uint64_t AppendLoop::cross_hole(std::uint64_t count) {
  const std::uint64_t target = channels_.channel_position(channel::destination);
  enter_statement(statement::write_destination);
  if (!destination_end_) destination_end_ = channels_.file_end(channel::destination);
  if (target < *destination_end_) return transfer(std::min(count, *destination_end_ - target));
  enter_statement(statement::position_source);
  const std::uint64_t from = channels_.channel_position(channel::source);
  channels_.set_channel_position(channel::source, from + count);
  enter_statement(statement::write_destination);
  channels_.skip_to(channel::destination, target + count);
  return count;
}

std::uint64_t AppendLoop::transfer(std::uint64_t most) {
  if (way_.way() == CopyWay::Way::kernel) {
    const std::uint64_t moved = transfer_in_kernel(std::min(most, way_.most()));
    if (moved > 0) return moved;
    way_.refused();
  }
  return transfer_read_ahead(std::min(most, way_.most()));
}

std::uint64_t AppendLoop::transfer_in_kernel(std::uint64_t most) {
  const std::uint64_t count = std::min(most, size_.count_at(channels_.channel_position(channel::destination)));
  enter_statement(statement::write_destination);
  const Clock::time_point started = now_();
  const auto moved = channels_.copy_between_channels(channel::source, channel::destination, count);
  if (!moved || *moved == 0) return 0;
  const Clock::duration took = now_() - started;
  size_.adapt(count, *moved, took);
  if (way_.first()) {
    way_.first_moved(channels_.shares_blocks_before(channel::destination, *moved));
  } else {
    way_.moved(*moved, took);
  }
  return *moved;
}

// One piece read ahead, written. A stretch is read from where the source
// stands to the end of what may be transferred from there; anything else
// starts another.
std::uint64_t AppendLoop::transfer_read_ahead(std::uint64_t most) {
  const Clock::time_point started = now_();
  const std::uint64_t from = channels_.channel_position(channel::source);
  if (read_ahead_.next_offset() != from || read_ahead_.end() != from + most) {
    read_ahead_.start(channels_.positioned_reads(channel::source), from, from + most);
  }
  enter_statement(statement::read_source);
  const ReadAhead::Piece piece = read_ahead_.next();
  const std::size_t got = channels_.take_read(channel::source, piece.result, piece.reason);
  if (got == 0) return 0;
  enter_statement(statement::write_destination);
  for (std::size_t at = 0; at < got; at += ReadAhead::write_size) {
    channels_.write_channel_from(channel::destination,
                                 piece.bytes.subspan(at, std::min(ReadAhead::write_size, got - at)));
  }
  way_.moved(got, now_() - started);
  return got;
}

}  // namespace linkweft
