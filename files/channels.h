#pragma once
// Numbered channels, each holding one open file; the program reaches every
// file through them. Nothing is buffered: every transfer is made by a system
// call before the operation returns, so a fatal stop leaves in each file all
// that was written before it. No operation returns a failure: each succeeds
// or ends the run through raise_fatal_error with an error number.
//
// A channel that changed its file (created, cut, written or extended it) is
// flushed when it is closed, on every way out: once it is closed, all it
// wrote is on the medium, or the close has failed. What it writes is set on
// its way to the medium every write_back_step bytes, so that the flush has
// the last of them only to wait for.
//
// A channel is in binary mode (positioned byte transfers) or output mode
// (text written one piece after another). It keeps its own position and the
// file's length as found at open and raised by its writes; the disk is never
// asked for the length again, except by file_end.
//
// A channel on a file of a write-protected medium reads as usual, but every
// transfer onto it raises 70 (write-protected) before anything is written.
//
// A channel on the null device ("NULL:") takes every transfer and discards
// it: it reads nothing, stands at its end, and keeps position and length 0.
//
// The program writes its report with print_channel_text and end_channel_line
// and copies with the bulk primitives. The operations one value at a time,
// channel_at_end, seek_channel, read_channel_bytes, write_channel_bytes and
// print_channel_number, have no caller in the program: they are kept for the
// channel's tests, which state the channel's rules through them (modes, the
// end of a file, positions past it, short writes), rules that the bulk
// primitives share.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace linkweft {

// A close that failed: its channel and the error number.
struct CloseFailure {
  int channel;
  int error_number;
  Reason reason;  // why, where the system said
};

class Channels {
 public:
  // Written bytes wait in the system's memory up to this many before they
  // are set on their way to the medium.
  static constexpr std::uint64_t write_back_step = std::uint64_t{8} << 20;

  explicit Channels(FileSystem& file_system);
  // Closes the channels still open, as close_all_channels does, flushed.
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens `name` on channel `number`. `mode` 'B' (binary) opens for reading
  // and writing, creating a missing file and never shortening one; 'O'
  // (output) creates the file or cuts it to 0 bytes, for writing. New files
  // get mode 0666 less the umask. The position starts at 0, the length is the
  // file's. `record_length` has no effect in either mode. A file marked
  // read-only is refused; an existing file on a write-protected medium opens
  // for binary mode and raises 70 at its first write.
  // The name, in UTF-8, is cut and resolved as file_names.h says.
  // "NULL:" opens the null device; the seven other device names open nothing.
  // Raises 5 for another mode letter, 64 for an empty name, 55 when `number`
  // is open already, 68 for an unavailable device, 75 for a file without a
  // length (a directory, FIFO or socket), else the number for the system's
  // refusal. After a failure `number` is not open and no descriptor is held.
  void open_channel(std::string_view name, char mode, int number, int record_length);

  // Opens a source: as open_channel does in binary mode, except that an
  // existing file that may be read but not written (marked read-only,
  // refused for writing by its permissions) is opened for reading only, so
  // that its first write would raise 75. Nothing is ever written to a
  // source; only a file that cannot be read either is refused.
  void open_source_channel(std::string_view name, int number);

  // Opens `name` on channel `number` as open_channel does, but with its last
  // component as spelt: where the file system tells case apart, a file of
  // that name in another case is left alone.
  void open_channel_as_spelt(std::string_view name, char mode, int number);

  // How open_existing_channel finds a name's last component: as spelt only
  // (the directories before it as any name's), or as any name is
  // (file_names.h).
  enum class Spelling { as_spelt, any_case };

  // Opens the existing file `name` on channel `number` as a source, as
  // open_source_channel does, but never makes it: a file that is not there
  // raises 53.
  void open_existing_channel(std::string_view name, int number, Spelling spelling = Spelling::as_spelt);

  // Closes channel `number`, flushing it first if it changed its file;
  // nothing happens when it is not open. The channel is gone whatever the
  // system answers; a refusal of the flush, else of the close, then raises
  // its number.
  void close_channel(int number);

  // How close_all_channels leaves the written bytes: flushed to their
  // medium first, or left to the system to write in its own time (a run
  // asked to end at once).
  enum class Closing { flushed, at_once };

  // Closes every open channel in the order they were opened, as
  // close_channel does, or without the flush `at_once`. A refusal never
  // stops the others; the first one is returned. Never raises.
  std::optional<CloseFailure> close_all_channels(Closing closing = Closing::flushed);

  // -1 when a binary channel's position has reached its length, else 0; the
  // null device is always at its end. Raises 54 when `number` is not open or
  // is in output mode.
  int channel_at_end(int number);

  // Sets a binary channel's position to `position` rounded to the nearest
  // whole number, ties to even; past the end is allowed and the length does
  // not change. Raises 54 when `number` is not open or not binary, 6 when the
  // rounded value is NaN, negative or 2^63 or more.
  void seek_channel(int number, long double position);

  // Reads up to `count` bytes at a binary channel's position in one call and
  // advances it by the bytes read; fewer, down to none, at the end of the
  // file. Raises 54 when `number` is not open or not binary, 5 when `count`
  // is negative, else the number for the system's refusal.
  std::string read_channel_bytes(int number, int count);

  // Writes `bytes` at a binary channel's position, advances it and raises the
  // length to it. A short write is continued; when the system takes no more,
  // raises 61 (or the number for its refusal) and the bytes written stay.
  // Raises 54 when `number` is not open or not binary.
  void write_channel_bytes(int number, std::string_view bytes);

  // Writes `text` to an output channel, as write_channel_bytes writes; an
  // empty text makes no call. Raises 54 when `number` is not open or binary.
  void print_channel_text(int number, std::string_view text);

  // Writes the number text of `value` (format_number) to an output channel,
  // as print_channel_text does; raises what format_number raises.
  void print_channel_number(int number, long double value);

  // Writes a carriage return and a line feed to an output channel, as
  // print_channel_text does.
  void end_channel_line(int number);

  // Writes `pieces` one after another to an output channel, as
  // print_channel_text writes their whole in as few writes as the system
  // takes it. Before a failure raises, `failing` is told the first piece
  // whose bytes did not all reach the file.
  void print_channel_pieces(int number, std::span<const std::string_view> pieces,
                            const std::function<void(std::size_t piece)>& failing);

  // Bulk primitives for fast copies. Each takes a binary channel and raises
  // 54 when `number` is not open or not binary.

  // The channel's position and its length as the channel knows it.
  std::uint64_t channel_position(int number);
  std::uint64_t channel_length(int number);

  // Sets the position to `position`, as seek_channel does a whole number:
  // every offset exact, whatever the precision of long double. Raises 6
  // when `position` is 2^63 or more.
  void set_channel_position(int number, std::uint64_t position);

  // Writes `bytes` at the position as write_channel_bytes does.
  void write_channel_from(int number, std::span<const char> bytes);

  // Moves up to `count` bytes from `from`'s position to `to`'s position in
  // one kernel copy, advancing both positions and raising `to`'s length.
  // Returns the bytes moved, 0 when `from` stands at its end; nothing when
  // the copy cannot be made here (a channel not open, not binary or a
  // device, `to` on a write-protected medium, or any refusal): then read and
  // write instead, which report the failure. Raises only when the bytes
  // moved cannot be set on their way to the medium, as a write would.
  std::optional<std::uint64_t> copy_between_channels(int from, int to, std::uint64_t count);

  // Where data next begins at or after the position: the offset of the next
  // data; when only a hole remains, the file's end (the length, or the real
  // size of a file cut since it was opened), never before the position; the
  // position itself when the file system cannot tell holes.
  std::uint64_t next_data_offset(int number);

  // Where the next hole begins at or after the position: the position itself
  // inside a hole, the file's end after the last data; the length when the
  // file system cannot tell holes or the position is at or past the end.
  std::uint64_t next_hole_offset(int number);

  // Whether the file may hold holes: it took less room on its medium than
  // its length when it was opened. Never for the null device.
  bool may_have_holes(int number);

  // The length of the file as it is now, whichever channel wrote it: asked
  // of the file system, not the channel; the length for the null device.
  // Raises the number for the system's refusal.
  std::uint64_t file_end(int number);

  // Moves the position of a channel standing at or past file_end forward to
  // `position` without writing or any call, and the length follows: the
  // range skipped is to read as zeros. The file reaches `position` with the
  // next write there or past it, else at settle_length. Raises 70 on a
  // write-protected medium.
  void skip_to(int number, std::uint64_t position);

  // Flushes channel `number`'s file to its medium now, if the channel
  // changed it, as its close would; raises the number of a refusal. Raises
  // 54 when it is not open.
  void flush_channel(int number);

  // Waits for the bytes written through channel `number` to reach the
  // medium a `stretch` at a time (longer where they span more than
  // most_write_out_stretches of it, as a sparse file's may), calling
  // `between` after each,
  // so that a flush that follows has little left and a stop need not wait
  // for all of it. Raises as flush_channel does.
  void write_out_channel(int number, std::uint64_t stretch, const std::function<void()>& between);
  static constexpr std::uint64_t most_write_out_stretches = 4096;

  // Cuts a binary channel's file to `length`, where it is longer; the
  // position and the length follow. Raises 70 on a write-protected medium,
  // else the number for the system's refusal.
  void cut_channel(int number, std::uint64_t length);

  // Extends the file to where skip_to last moved the position, unless a
  // write has reached there since. If the file system refuses to extend the
  // file, the zeros are written instead, so a failure surfaces exactly as a
  // write's would.
  void settle_length(int number);

  // Reads of a binary channel's file for another thread than the one the
  // channels run on: each is one call at any offset, moves nothing and
  // raises nothing; its result is handed to take_read. Valid while the
  // channel stays open; the null device reads nothing.
  class PositionedReads {
   public:
    CallResult read_at(std::span<char> buffer, std::uint64_t offset) const;
    // Why `failure`, the calling thread's last read, failed.
    Reason failure_reason(CallResult failure) const { return file_system_->failure_reason(failure); }

   private:
    friend class Channels;
    PositionedReads(FileSystem& file_system, int descriptor) : file_system_(&file_system), descriptor_(descriptor) {}
    FileSystem* file_system_;
    int descriptor_;  // -1 for the null device
  };
  PositionedReads positioned_reads(int number);

  // Takes `result`, what a read through positioned_reads gave at the
  // channel's position: advances the position by the count and returns it
  // (0 at the end of the file), or raises the number for the failure, with
  // `reason`, why, asked on the thread that read.
  std::size_t take_read(int number, CallResult result, Reason reason = Reason::none);

  // Whether the `count` bytes before the position of a disk channel lie in
  // blocks its file shares with another file, as a kernel copy that cloned
  // them leaves them; false for the null device. Never raises.
  bool shares_blocks_before(int number, std::uint64_t count);

  // Whether channels `a` and `b` hold the same file (device and inode); never
  // for the null device. Raises 54 when either is not open.
  bool same_file(int a, int b);

  // The bytes files may still take on the file system of a disk channel's
  // file, or nothing when the host cannot tell (and for the null device).
  // Never raises.
  std::optional<std::uint64_t> free_space(int number);

  // Whether a disk channel's file system can let a copy share its source's
  // blocks; never for the null device. Never raises.
  bool can_share_blocks(int number);

  // Whether the open of channel `number` made its file; never for the null
  // device. Raises 54 when it is not open.
  bool channel_created(int number);

  // The identity of channel `number`'s file, as its status gave it at open;
  // nothing for the null device. Raises 54 when it is not open.
  std::optional<FileIdentity> channel_identity(int number);

 private:
  enum class Kind { disk, null_device };
  enum class Mode { binary, output };

  struct Record {
    int number;
    int descriptor;  // -1 for the null device
    Kind kind;
    Mode mode;
    std::uint64_t position;
    std::uint64_t length;
    FileIdentity identity;
    bool writable;         // false for a file on a write-protected medium
    bool changed = false;  // the file must be flushed at the close
    bool created = false;  // the open made the file
    bool sparse = false;   // it took less room than its length at the open
    // Bytes written since write-back was last set going: [from, to).
    std::uint64_t unstarted_from = 0;
    std::uint64_t unstarted_to = 0;
    // Every byte written since the open lies in [from, to).
    std::uint64_t written_from = 0;
    std::uint64_t written_to = 0;
    // Where skip_to left the position ahead of the file's end, where it
    // moved it from and the length before; from and to are equal when
    // nothing waits for settle_length.
    std::uint64_t skipped_from = 0;
    std::uint64_t skipped_to = 0;
    std::uint64_t length_before_skip = 0;
  };

  // The record of channel `number`, or the end / nullptr when it is not open.
  std::vector<Record>::iterator place_of(int number);
  Record* find(int number);
  // The record of open channel `number`; raises 54 when it is not open, or
  // (record_in_mode) not in `mode`.
  Record& open_record(int number);
  Record& record_in_mode(int number, Mode mode);
  // Whether a channel's file must open for writing, or may for reading only
  // where writing is refused.
  enum class Writing { needed, may_be_refused };
  // Opens `name` on channel `number`, as open_channel says.
  void open_named(std::string_view name, char mode, int number, Writing writing, Spelling spelling);
  // The path of the cut name `name`: its directories resolved as any name's
  // are, its last component as spelt.
  std::string path_as_spelt(std::string_view name);
  // Opens and examines the file at `path` and adds its record.
  void open_disk_file(const std::string& path, Mode mode, OpenMode open_mode, int number, Writing writing);
  // The new descriptor for `path`; raises the number for the refusal.
  int open_descriptor(const std::string& path, OpenMode mode, Writing writing);
  // What keeps a file from being a channel.
  struct Refusal {
    int error_number;
    Reason reason;
  };
  // What keeps `descriptor` from being a channel, or nothing with the
  // file's length in `status.size`.
  std::optional<Refusal> examine(int descriptor, FileStatus& status);
  // As examine, for a device: its length is where its end lies.
  std::optional<Refusal> measure_device(int descriptor, FileStatus& status);
  // One read at the position, which advances; raises for a refusal.
  std::size_t read_into(Record& channel, std::span<char> buffer);
  // Advances the position by the count read, or raises for a refusal.
  std::size_t take(Record& channel, CallResult got) const;
  // Writes all of `bytes` at the position, continuing short writes.
  void write_all(Record& channel, std::span<const char> bytes);
  // As write_all; before a failure raises, `failing` is told how many of the
  // bytes were written.
  void write_all(Record& channel, std::span<const char> bytes,
                 const std::function<void(std::uint64_t written)>& failing);
  // Marks bytes [from, to) written, setting write-back going once there
  // are write_back_step of them; raises for a refusal.
  void note_written(Record& channel, std::uint64_t from, std::uint64_t to);
  // Writes zeros from the position up to `position`, in bounded pieces.
  void write_zeros_up_to(Record& channel, std::uint64_t position);
  // Moves a disk channel's position to `position`; raises 6 when it is 2^63
  // or more.
  static void move_to(Record& channel, std::uint64_t position);
  // What the file system says of a disk channel's file now; raises for a
  // refusal.
  FileStatus status_now(const Record& channel);
  // Flushes the channel if it changed its file (unless `at_once`), and
  // closes its descriptor if it has one, even after a failed flush; the
  // first refusal, else 0.
  CallResult release(const Record& channel, Closing closing = Closing::flushed);
  // Raises the number of the system's refusal `failure`, with its words.
  [[noreturn]] void raise_for(CallResult failure) const;

  FileSystem& file_system_;
  std::vector<Record> records_;  // in the order the channels were opened
};

}  // namespace linkweft
