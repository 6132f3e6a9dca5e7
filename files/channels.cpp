/*
 * Maps channel numbers to open disk files or to a null device that holds no data. Opening works
 * out the name, opens and examines the file, and only then adds a record; later calls find that
 * record by number and usually check its mode. Reads and writes give the file system an explicit
 * offset, so the position and length in the record are the channel's own and must be advanced
 * after each transfer. Written ranges are gathered there too, for starting write-back early and
 * writing out later. After skip_to, the file may be shorter than the recorded length until a write
 * reaches the skipped position or settle_length is called.
 */
#include "files/channels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "files/file_names.h"
#include "files/name_patterns.h"
#include "files/number_text.h"
#include "frame/fatal_error.h"

namespace linkweft {

namespace {

constexpr std::string_view line_end = "\r\n";
constexpr std::uint64_t first_offset_too_far = std::uint64_t{1} << 63;  // beyond off_t

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Since floor rounds downwards, the
// fraction is never negative, and -0.5 gives 0.
long double nearest_ties_to_even(long double value) {
  const long double below = std::floor(value);
  const long double fraction = value - below;
  if (fraction < 0.5L) return below;
  if (fraction > 0.5L) return below + 1;
  return std::fmod(below, 2.0L) == 0 ? below : below + 1;
}

// The range is tested after rounding, so -0.5 is accepted as offset 0 while -0.6 rounds to -1 and
// raises overflow.
std::uint64_t offset_from_real(long double position) {
  const long double whole = nearest_ties_to_even(position);
  // Written so that a NaN fails too.
  if (!(whole >= 0 && whole < static_cast<long double>(first_offset_too_far))) raise_fatal_error(error::overflow);
  return static_cast<std::uint64_t>(whole);
}

// Only for results already known not to be negative; a failure code would turn into a huge count.
std::uint64_t as_count(CallResult result) { return static_cast<std::uint64_t>(result); }

}  // namespace

Channels::Channels(FileSystem& file_system) : file_system_(file_system) {}

// Nobody is left to tell of a refusal.
Channels::~Channels() { close_all_channels(); }

void Channels::open_channel(std::string_view name, char mode, int number, int /*record_length*/) {
  open_named(name, mode, number, Writing::needed, Spelling::any_case);
}

void Channels::open_source_channel(std::string_view name, int number) {
  open_named(name, 'B', number, Writing::may_be_refused, Spelling::any_case);
}

void Channels::open_channel_as_spelt(std::string_view name, char mode, int number) {
  open_named(name, mode, number, Writing::needed, Spelling::as_spelt);
}

void Channels::open_named(std::string_view name, char mode, int number, Writing writing, Spelling spelling) {
  if (mode != 'B' && mode != 'O') raise_fatal_error(error::invalid_argument);
  const std::string cut_name = cut_file_name(name);
  const DeviceName device = device_named(cut_name);
  // This test has to come before the file is opened, because opening for output truncates: a
  // number already in use must not cost the named file its contents.
  if (find(number) != nullptr) raise_fatal_error(error::channel_already_open);
  const Mode channel_mode = mode == 'B' ? Mode::binary : Mode::output;
  switch (device) {
    case DeviceName::null:
      // The null device has no descriptor and a length of 0. It still takes up its channel number
      // until it is closed.
      records_.push_back(Record{number, -1, Kind::null_device, channel_mode, 0, 0, FileIdentity{}, true});
      return;
    case DeviceName::unavailable: raise_fatal_error(error::device_unavailable);
    case DeviceName::none: {
      const std::string path =
          spelling == Spelling::as_spelt ? path_as_spelt(cut_name) : resolve_name_case(file_system_, cut_name);
      const OpenMode open_mode = channel_mode == Mode::binary ? OpenMode::read_write_create : OpenMode::create_truncate;
      open_disk_file(path, channel_mode, open_mode, number, writing);
      return;
    }
  }
}

void Channels::open_existing_channel(std::string_view name, int number, Spelling spelling) {
  const std::string cut_name = cut_file_name(name);
  if (find(number) != nullptr) raise_fatal_error(error::channel_already_open);
  // Only disk files count as existing here, so a device name, the null device included, is
  // reported as not found.
  if (device_named(cut_name) != DeviceName::none) raise_fatal_error(error::file_not_found);
  const std::string path =
      spelling == Spelling::as_spelt ? path_as_spelt(cut_name) : resolve_name_case(file_system_, cut_name);
  open_disk_file(path, Mode::binary, OpenMode::read_write_existing, number, Writing::may_be_refused);
}

// Only the directory part is matched without regard to the case it was typed in; the last
// component is kept letter for letter. A name without a directory is returned unchanged.
std::string Channels::path_as_spelt(std::string_view name) {
  const NameParts parts = split_last_component(name, file_system_.directory_separators());
  const std::string directory = parts.directory.empty() ? "" : resolve_name_case(file_system_, parts.directory);
  return directory + std::string(parts.last);
}

void Channels::close_channel(int number) {
  const auto closing = place_of(number);
  if (closing == records_.end()) return;
  // The record is copied and erased before the release, so the number is free again even when
  // flushing or closing fails and raises. Closing a number that is not open does nothing.
  const Record channel = *closing;
  records_.erase(closing);
  const CallResult closed = release(channel);
  if (closed < 0) raise_for(closed);
}

// A failure does not stop the loop: the remaining channels are still released, and the first
// failure is returned with its channel number instead of being raised.
std::optional<CloseFailure> Channels::close_all_channels(Closing closing) {
  std::optional<CloseFailure> first;
  for (const Record& channel : records_) {
    const CallResult closed = release(channel, closing);
    if (closed < 0 && !first) {
      first = CloseFailure{channel.number, error_number_of(closed), file_system_.failure_reason(closed)};
    }
  }
  records_.clear();
  return first;
}

int Channels::channel_at_end(int number) {
  const Record& channel = record_in_mode(number, Mode::binary);
  // The position can lie beyond the length after a seek, hence the comparison with >= rather than
  // equality. The null device is at its end from the start.
  const bool at_end = channel.kind == Kind::null_device || channel.position >= channel.length;
  return at_end ? -1 : 0;
}

void Channels::seek_channel(int number, long double position) {
  Record& channel = record_in_mode(number, Mode::binary);
  move_to(channel, offset_from_real(position));
}

std::string Channels::read_channel_bytes(int number, int count) {
  Record& channel = record_in_mode(number, Mode::binary);
  if (count < 0) raise_fatal_error(error::invalid_argument);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  // Cuts the buffer to what was really read: a request for 512 bytes that yields 100 returns 100,
  // without zero padding.
  bytes.resize(read_into(channel, bytes));
  return bytes;
}

void Channels::write_channel_bytes(int number, std::string_view bytes) {
  write_all(record_in_mode(number, Mode::binary), bytes);
}

void Channels::print_channel_text(int number, std::string_view text) {
  write_all(record_in_mode(number, Mode::output), text);
}

void Channels::print_channel_number(int number, long double value) {
  Record& channel = record_in_mode(number, Mode::output);
  write_all(channel, format_number(value));
}

void Channels::end_channel_line(int number) { write_all(record_in_mode(number, Mode::output), line_end); }

// Joins the pieces so that they go out together rather than in a write for each. If writing fails,
// `failing` is told which piece the output stopped in, before the error is raised.
void Channels::print_channel_pieces(int number, std::span<const std::string_view> pieces,
                                    const std::function<void(std::size_t piece)>& failing) {
  Record& channel = record_in_mode(number, Mode::output);
  std::string whole;
  for (const std::string_view piece : pieces) whole += piece;
  write_all(channel, whole, [&](std::uint64_t written) {
    std::size_t piece = 0;
    // `end` is the offset just past the current piece. For sizes 5, 3 and 4 with 5 bytes written,
    // the first piece is complete and the answer is index 1; 7 bytes written also give 1. The
    // index never passes the last piece.
    for (std::uint64_t end = pieces.empty() ? 0 : pieces[0].size(); piece + 1 < pieces.size() && end <= written;) {
      ++piece;
      end += pieces[piece].size();
    }
    failing(piece);
  });
}

std::uint64_t Channels::channel_position(int number) { return record_in_mode(number, Mode::binary).position; }

std::uint64_t Channels::channel_length(int number) { return record_in_mode(number, Mode::binary).length; }

void Channels::set_channel_position(int number, std::uint64_t position) {
  move_to(record_in_mode(number, Mode::binary), position);
}

void Channels::write_channel_from(int number, std::span<const char> bytes) {
  write_all(record_in_mode(number, Mode::binary), bytes);
}

// Returns nothing, with both records untouched, when the pair does not qualify or the file system
// refuses the copy. Otherwise the result is the count really moved, and both positions advance by
// it.
std::optional<std::uint64_t> Channels::copy_between_channels(int from, int to, std::uint64_t count) {
  Record* const source = find(from);
  Record* const destination = find(to);
  const auto copyable = [](const Record* channel) {
    return channel != nullptr && channel->kind == Kind::disk && channel->mode == Mode::binary;
  };
  if (!copyable(source) || !copyable(destination) || !destination->writable) return std::nullopt;
  const CallResult moved = file_system_.copy_range(source->descriptor, source->position, destination->descriptor,
                                                   destination->position, count);
  if (moved < 0) return std::nullopt;
  source->position += as_count(moved);
  destination->position += as_count(moved);
  destination->length = std::max(destination->length, destination->position);
  // The destination has already moved on, so the start is found by subtracting: 4096 bytes copied
  // to offset 8192 are noted as 8192 to 12288.
  note_written(*destination, destination->position - as_count(moved), destination->position);
  return as_count(moved);
}

std::uint64_t Channels::next_data_offset(int number) {
  const Record& channel = record_in_mode(number, Mode::binary);
  if (channel.kind == Kind::null_device) return channel.position;
  const CallResult found = file_system_.next_data(channel.descriptor, channel.position);
  // Holes cannot be told when it fails: data may begin anywhere. A file cut
  // since it was opened ends below the channel's length.
  if (found < 0) return channel.position;
  // Keeps the answer from going behind the position, or past the length when the position is
  // within it. With position 100 and length 1000, a find at 4096 becomes 1000.
  return std::max(channel.position, std::min(channel.length, as_count(found)));
}

std::uint64_t Channels::next_hole_offset(int number) {
  const Record& channel = record_in_mode(number, Mode::binary);
  if (channel.kind == Kind::null_device) return channel.position;
  const CallResult found = file_system_.next_hole(channel.descriptor, channel.position);
  // When holes cannot be found, everything up to the recorded length is treated as data.
  return found >= 0 ? as_count(found) : channel.length;
}

bool Channels::may_have_holes(int number) {
  const Record& channel = record_in_mode(number, Mode::binary);
  return channel.kind == Kind::disk && channel.sparse;
}

// Asks the file system for the size at this moment, whereas channel_length gives the length the
// record has kept since opening.
std::uint64_t Channels::file_end(int number) {
  const Record& channel = record_in_mode(number, Mode::binary);
  if (channel.kind == Kind::null_device) return channel.length;
  return status_now(channel).size;
}

void Channels::skip_to(int number, std::uint64_t position) {
  Record& channel = record_in_mode(number, Mode::binary);
  if (channel.kind == Kind::null_device) return;
  if (!channel.writable) raise_fatal_error(error::write_protected);
  // Equal ends mean that no skip is pending. Only the first of several skips in a row saves the
  // starting position and length, which settle_length needs if it has to write the gap as zeros.
  if (channel.skipped_from == channel.skipped_to) {
    channel.skipped_from = channel.position;
    channel.length_before_skip = channel.length;
  }
  move_to(channel, position);
  channel.skipped_to = position;
  // Only the record grows here; nothing is written. A skip from 100 to 500 in a 100-byte file
  // gives length 500, and a later write at 500 makes the file itself reach that far.
  channel.length = std::max(channel.length, position);
}

void Channels::flush_channel(int number) {
  const Record& channel = open_record(number);
  if (channel.kind != Kind::disk || !channel.changed) return;
  if (const CallResult flushed = file_system_.flush(channel.descriptor); flushed < 0) raise_for(flushed);
}

void Channels::write_out_channel(int number, std::uint64_t stretch, const std::function<void()>& between) {
  const Record& channel = open_record(number);
  if (channel.kind != Kind::disk) return;
  // The range runs from the lowest to the highest offset written, gaps included. It is not reset
  // here, so another call goes over it again.
  const std::uint64_t span = channel.written_to - channel.written_from;
  // Widens the stretch for a large range so that the number of calls stays within the limit. If
  // that limit were 100, a range of 1000 bytes with a stretch of 1 would go in parts of 11 bytes,
  // 91 calls in all.
  const std::uint64_t each = std::max(stretch, span / most_write_out_stretches + 1);
  for (std::uint64_t offset = channel.written_from; offset < channel.written_to; offset += each) {
    const std::uint64_t count = std::min(each, channel.written_to - offset);
    if (const CallResult written = file_system_.write_out(channel.descriptor, offset, count); written < 0) {
      raise_for(written);
    }
    // `channel` refers to an element of records_, so this callback must not open or close
    // channels.
    between();
  }
}

void Channels::cut_channel(int number, std::uint64_t length) {
  Record& channel = record_in_mode(number, Mode::binary);
  // Only ever shortens: a length at or past the present one leaves the file alone, even when it
  // cannot be written.
  if (channel.kind != Kind::disk || channel.length <= length) return;
  if (!channel.writable) raise_fatal_error(error::write_protected);
  if (const CallResult cut = file_system_.set_length(channel.descriptor, length); cut < 0) raise_for(cut);
  channel.length = length;
  // Without this the position could be left past the new end, and the next write would leave a
  // gap.
  channel.position = std::min(channel.position, length);
  channel.changed = true;
}

// Makes the file as long as a pending skip promised. After a skip from 100 to 500 it first asks
// for a length of 500; if that is refused, it writes 400 zeros from offset 100. The position is
// the same afterwards.
void Channels::settle_length(int number) {
  Record& channel = record_in_mode(number, Mode::binary);
  if (channel.skipped_from == channel.skipped_to) return;
  const std::uint64_t position = channel.position;
  // The pending skip is cleared as its ends are taken, so a second call finds nothing to do.
  const std::uint64_t from = std::exchange(channel.skipped_from, 0);
  const std::uint64_t to = std::exchange(channel.skipped_to, 0);
  if (file_system_.set_length(channel.descriptor, to) < 0) {
    // The length follows the zeros as they are written.
    channel.position = from;
    channel.length = channel.length_before_skip;
    write_zeros_up_to(channel, to);
  }
  channel.position = position;
  channel.changed = true;
}

// The returned object holds only the file system and a descriptor, not the record, so its reads
// leave the channel's position alone. The caller passes each result to take_read to move the
// position. For the null device the descriptor is -1 and reads give 0 bytes.
Channels::PositionedReads Channels::positioned_reads(int number) {
  const Record& channel = record_in_mode(number, Mode::binary);
  return PositionedReads(file_system_, channel.kind == Kind::disk ? channel.descriptor : -1);
}

CallResult Channels::PositionedReads::read_at(std::span<char> buffer, std::uint64_t offset) const {
  return descriptor_ < 0 ? 0 : file_system_->read_at(descriptor_, buffer, offset);
}

std::size_t Channels::take_read(int number, CallResult result, Reason reason) {
  Record& channel = record_in_mode(number, Mode::binary);
  // The words were asked on the thread that read, whose failure it was.
  if (result < 0) raise_system_failure(error_number_of(result), reason);
  return take(channel, result);
}

bool Channels::shares_blocks_before(int number, std::uint64_t count) {
  const Record* const channel = find(number);
  // Looks at the `count` bytes that end at the position. With position 4 and count 10 the unsigned
  // subtraction below would wrap round, so such a request is answered with false first.
  if (channel == nullptr || channel->kind != Kind::disk || count > channel->position) return false;
  return file_system_.shares_blocks(channel->descriptor, channel->position - count, count) > 0;
}

bool Channels::same_file(int a, int b) {
  const Record& first = open_record(a);
  const Record& second = open_record(b);
  // Identities are compared only between disk files, so a null device is not the same file as
  // anything, itself included.
  return first.kind == Kind::disk && second.kind == Kind::disk && first.identity == second.identity;
}

bool Channels::channel_created(int number) { return open_record(number).created; }

std::optional<std::uint64_t> Channels::free_space(int number) {
  const Record* const channel = find(number);
  if (channel == nullptr || channel->kind != Kind::disk) return std::nullopt;
  const CallResult free = file_system_.free_space(channel->descriptor);
  return free < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(free));
}

bool Channels::can_share_blocks(int number) {
  const Record* const channel = find(number);
  // A failure is negative and so counts as no, just as 0 does.
  return channel != nullptr && channel->kind == Kind::disk && file_system_.can_share_blocks(channel->descriptor) == 1;
}

std::optional<FileIdentity> Channels::channel_identity(int number) {
  const Record& channel = open_record(number);
  if (channel.kind != Kind::disk) return std::nullopt;
  return channel.identity;
}

std::vector<Channels::Record>::iterator Channels::place_of(int number) {
  return std::find_if(records_.begin(), records_.end(),
                      [number](const Record& channel) { return channel.number == number; });
}

// The pointer leads into records_ and holds only until a channel is opened or closed. Numbers are
// unique there because opening refuses one already in use.
Channels::Record* Channels::find(int number) {
  const auto found = place_of(number);
  return found == records_.end() ? nullptr : &*found;
}

Channels::Record& Channels::open_record(int number) {
  Record* const channel = find(number);
  if (channel == nullptr) raise_fatal_error(error::channel_not_open);
  return *channel;
}

Channels::Record& Channels::record_in_mode(int number, Mode mode) {
  Record& channel = open_record(number);
  // A channel open in the other mode gives the same error as one that is not open at all.
  if (channel.mode != mode) raise_fatal_error(error::channel_not_open);
  return channel;
}

void Channels::open_disk_file(const std::string& path, Mode mode, OpenMode open_mode, int number, Writing writing) {
  const int descriptor = open_descriptor(path, open_mode, writing);
  FileStatus status;
  // No record owns the descriptor yet, so it has to be closed here before raising. The refusal
  // already holds its error number and reason, which the close therefore cannot change.
  if (const std::optional<Refusal> refusal = examine(descriptor, status)) {
    file_system_.close(descriptor);
    raise_system_failure(refusal->error_number, refusal->reason);
  }
  // An output channel has cut its file.
  const bool changed = status.created || mode == Mode::output;
  // The channel starts at position 0 with the length found by examining the file. A regular file
  // with less space allocated than its size, such as 4096 of 1000000 bytes, is marked sparse.
  records_.push_back(Record{number, descriptor, Kind::disk, mode, 0, status.size, status.identity, status.writable,
                            changed, status.created,
                            status.type == FileType::regular && status.allocated < status.size});
}

int Channels::open_descriptor(const std::string& path, OpenMode mode, Writing writing) {
  CallResult opened = file_system_.open(path, mode);
  if (opened < 0 && writing == Writing::may_be_refused && error_number_of(opened) == error::access_denied) {
    // Refused for writing, perhaps: reading is all a source needs. A file
    // that cannot be opened to read either keeps the first refusal.
    const CallResult read_only = file_system_.open(path, OpenMode::read_existing);
    if (read_only >= 0) opened = read_only;
  }
  if (opened < 0) raise_for(opened);
  return static_cast<int>(opened);
}

std::optional<Channels::Refusal> Channels::examine(int descriptor, FileStatus& status) {
  const CallResult examined = file_system_.status(descriptor, status);
  if (examined < 0) return Refusal{error_number_of(examined), file_system_.failure_reason(examined)};
  switch (status.type) {
    case FileType::regular: return std::nullopt;
    case FileType::character_device:
    case FileType::block_device: return measure_device(descriptor, status);
    // Only what has a length can be a channel.
    case FileType::directory: return Refusal{error::access_denied, Reason::is_a_directory};
    default: return Refusal{error::access_denied, Reason::no_length};
  }
}

std::optional<Channels::Refusal> Channels::measure_device(int descriptor, FileStatus& status) {
  const CallResult end = file_system_.end_offset(descriptor);
  if (end < 0) return Refusal{error_number_of(end), file_system_.failure_reason(end)};
  // The offset of the end stands in as the device's size, and open_disk_file then copies it into
  // the record as the channel's length.
  status.size = as_count(end);
  return std::nullopt;
}

std::size_t Channels::read_into(Record& channel, std::span<char> buffer) {
  if (channel.kind == Kind::null_device) return 0;
  return take(channel, file_system_.read_at(channel.descriptor, buffer, channel.position));
}

std::size_t Channels::take(Record& channel, CallResult got) const {
  if (got < 0) raise_for(got);
  if (channel.kind == Kind::disk) channel.position += as_count(got);
  return static_cast<std::size_t>(got);
}

void Channels::write_all(Record& channel, std::span<const char> bytes) {
  // Nothing to tell: no hook is made for each of the copy's writes.
  static const std::function<void(std::uint64_t)> nobody;
  write_all(channel, bytes, nobody);
}

void Channels::write_all(Record& channel, std::span<const char> bytes,
                         const std::function<void(std::uint64_t written)>& failing) {
  // Comes before the test for writing, so an empty write succeeds even on a file that can only be
  // read.
  if (channel.kind == Kind::null_device || bytes.empty()) return;
  std::uint64_t done = 0;
  if (!channel.writable) {
    if (failing) failing(done);
    raise_fatal_error(error::write_protected);
  }
  while (!bytes.empty()) {
    // A write may take only part of the bytes: of 1000, perhaps 600 and then 400. If the second
    // write fails, `failing` receives 600 and the position stays after those bytes.
    const CallResult written = file_system_.write_at(channel.descriptor, bytes, channel.position);
    if (written <= 0 && failing) failing(done);
    if (written < 0) raise_for(written);
    // A write that takes nothing means no more fits.
    if (written == 0) raise_fatal_error(error::disk_full);
    done += as_count(written);
    channel.position += as_count(written);
    channel.length = std::max(channel.length, channel.position);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    // Comes last because it may raise when write-back cannot be started; by then the position and
    // length already count these bytes.
    note_written(channel, channel.position - as_count(written), channel.position);
  }
}

// Widens two ranges, each empty when its ends are equal: everything written through the channel,
// and what has been written since write-back was last started. Each is a single span, so writes at
// 0 to 100 and 900 to 1000 become 0 to 1000.
void Channels::note_written(Record& channel, std::uint64_t from, std::uint64_t to) {
  const bool first = channel.written_from == channel.written_to;
  channel.written_from = first ? from : std::min(channel.written_from, from);
  channel.written_to = first ? to : std::max(channel.written_to, to);
  channel.changed = true;
  // A write that reaches where a skip left the position extends the file.
  if (to >= channel.skipped_to) channel.skipped_from = channel.skipped_to = 0;
  const bool none_yet = channel.unstarted_from == channel.unstarted_to;
  channel.unstarted_from = none_yet ? from : std::min(channel.unstarted_from, from);
  channel.unstarted_to = none_yet ? to : std::max(channel.unstarted_to, to);
  const std::uint64_t count = channel.unstarted_to - channel.unstarted_from;
  // Small writes only add to the range until it spans a full step, so write-back is not started
  // for each of them.
  if (count < write_back_step) return;
  const CallResult started = file_system_.start_write_back(channel.descriptor, channel.unstarted_from, count);
  // Emptied before the result is looked at, so a failed start is not tried again for the same
  // range.
  channel.unstarted_from = channel.unstarted_to = 0;
  if (started < 0) raise_for(started);
}

void Channels::write_zeros_up_to(Record& channel, std::uint64_t position) {
  static constexpr std::array<char, 64 * 1024> zeros{};
  while (channel.position < position) {
    // Each pass writes at most one block of 65536 zeros: 150000 bytes go as 65536, 65536 and
    // 18928. write_all advances the position that the loop tests.
    const std::uint64_t chunk = std::min<std::uint64_t>(position - channel.position, zeros.size());
    write_all(channel, std::span(zeros).first(static_cast<std::size_t>(chunk)));
  }
}

void Channels::move_to(Record& channel, std::uint64_t position) {
  if (position >= first_offset_too_far) raise_fatal_error(error::overflow);
  // The null device stays at position 0, though an offset out of range is refused for it as well.
  if (channel.kind == Kind::disk) channel.position = position;
}

FileStatus Channels::status_now(const Record& channel) {
  FileStatus status;
  const CallResult examined = file_system_.status(channel.descriptor, status);
  if (examined < 0) raise_for(examined);
  return status;
}

void Channels::raise_for(CallResult failure) const {
  raise_system_failure(error_number_of(failure), file_system_.failure_reason(failure));
}

CallResult Channels::release(const Record& channel, Closing closing) {
  if (channel.kind != Kind::disk) return 0;
  const bool flushing = channel.changed && closing == Closing::flushed;
  // The flush needs the descriptor still open, so it comes first. The descriptor is closed even
  // when the flush fails, and the flush's failure is then the one returned, since it concerns the
  // data.
  const CallResult flushed = flushing ? file_system_.flush(channel.descriptor) : 0;
  const CallResult closed = file_system_.close(channel.descriptor);
  return flushed < 0 ? flushed : closed;
}

}  // namespace linkweft
