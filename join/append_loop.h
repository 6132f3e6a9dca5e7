#pragma once
// Appends one source onto the destination and finishes its report line.
//
// The files end up exactly as a byte-by-byte copy would leave them (every
// byte read after every byte before it was written, and written in order),
// but the bytes move in large transfers: by the kernel's own copy, or read
// ahead on a thread of its own while the last piece is written, whichever
// `CopyWay` finds quicker for the source. A hole in the source that lands past
// the destination file's end stays a hole. Each hole and each run of data is
// looked up once, and only in a source that may have holes, so the calls of
// a copy grow with its transfers and holes, never faster than its size.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "files/channels.h"
#include "join/copy_progress.h"
#include "join/copy_way.h"
#include "join/read_ahead.h"
#include "join/report.h"
#include "join/resume.h"
#include "join/thread_starter.h"
#include "join/transfer_size.h"

namespace linkweft {

class AppendLoop {
 public:
  // `progress` shows each copy's progress; the reads ahead run on a thread
  // from `threads`. The clock `now` paces the progress and times the ways
  // and the transfers.
  AppendLoop(Channels& channels, Report& report, ProgressDisplay& progress, ThreadStarter& threads,
             CopyProgress::Now now = CopyProgress::Clock::now);

  // Told, after every transfer, where the destination's written bytes end.
  void on_destination_written(std::function<void(std::uint64_t)> written) { written_ = std::move(written); }

  // Opens `source_name` on the source channel, copies it from its start up to
  // the length it had when opened (or its real end, if it shrinks) onto the
  // destination channel at that channel's position, reporting its progress
  // after every transfer, counts it in the report, and closes the source
  // channel.
  // Returns whether the open made the source (it was not there).
  bool append(std::string_view source_name);

  // As append, for a part a pattern found as the file `examined`: it is
  // never made, and one that is gone by its turn raises 53. One that is
  // another file by then (renamed over, or a link to another) raises
  // before a byte of it is copied: 55 where it is now the destination or
  // the report, else 53.
  void append_part(std::string_view part_name, const FileIdentity& examined);

  // As append, for a source the command line named: it is never made, and
  // one that is not there raises 53.
  void append_named(std::string_view source_name);

  // For a part of a set that is missing and will be rebuilt from its
  // proof's recovery slices: its `length` bytes of the destination made
  // zeros (a hole past the file's end), counted in the report as a part's.
  void append_missing(std::uint64_t length);

  // The parts appended from here to end_set are the `parts` parts, of
  // `total` bytes, of one set: their progress is the set's, one clock for
  // them all, its counts of the whole set and each part's place in it.
  void begin_set(std::size_t parts, std::uint64_t total);
  void end_set() { set_.reset(); }

  // The first sources appended are these, counted by a run broken off:
  // each is taken as counted (the destination holds its bytes) once its
  // name and length are what `counted` says, else the run ends with 53.
  void resume_with(std::vector<ResumeCount> counted) {
    resumed_ = std::move(counted);
    next_resumed_ = 0;
  }

 private:
  // What the source holds from where the copy stands up to `end`: data, or a
  // hole that reads as zeros.
  struct Run {
    bool hole = false;
    std::uint64_t end = 0;
  };

  // Copies and counts the source open on the source channel, and closes it.
  void copy_open_source(std::string_view name);
  // Whether the source `name`, `length` bytes long, is the next one counted
  // before; and its count, passed over in the destination.
  bool take_resumed(std::string_view name, std::uint64_t length);
  std::uint64_t pass_resumed(std::uint64_t count);
  std::uint64_t copy_source(std::string_view name, std::uint64_t length);
  // Reports `copied` of the source `name`, `length` bytes long.
  void report_progress(CopyProgress& progress, std::string_view name, std::uint64_t copied, std::uint64_t length);
  // Tells where the destination's written bytes end now.
  void tell_written();
  std::uint64_t copy_from_run(std::uint64_t left);
  void find_run(std::uint64_t from);
  std::uint64_t cross_hole(std::uint64_t count);
  std::uint64_t transfer(std::uint64_t most);
  std::uint64_t transfer_in_kernel(std::uint64_t most);
  std::uint64_t transfer_read_ahead(std::uint64_t most);

  Channels& channels_;
  Report& report_;
  ProgressDisplay& progress_;
  CopyProgress::Now now_;
  std::function<void(std::uint64_t)> written_;
  std::vector<ResumeCount> resumed_;
  std::size_t next_resumed_ = 0;  // the first of resumed_ not yet appended
  // The set being appended, while there is one.
  struct SetBeingCopied {
    SetBeingCopied(ProgressDisplay& display, const CopyProgress::Now& now, std::size_t part_count, std::uint64_t bytes)
        : progress(display, now), parts(part_count), total(bytes) {}
    CopyProgress progress;
    std::size_t parts;
    std::uint64_t total;
    std::size_t part = 1;      // the part being copied, from 1
    std::uint64_t copied = 0;  // of the parts before it
  };
  std::optional<SetBeingCopied> set_;
  ReadAhead read_ahead_;
  // Set afresh for every source.
  Run run_;
  TransferSize size_;
  CopyWay way_{0};
  // Where the destination file ends, asked at the first hole: nothing else
  // writes it during a copy.
  std::optional<std::uint64_t> destination_end_;
};

}  // namespace linkweft
