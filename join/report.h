#pragma once
// What report.txt holds, byte for byte, each line ended by CR LF:
//   NAME OF DESTINATION FILE:<destination name>
//   FILES APPENDED:
//   <source name> <count> bytes        one line for every source
// and nothing more: no end-of-file mark. Names are written in UTF-8, as
// typed. It is written through the report channel as the run goes, so a
// fatal stop leaves everything written before it; a source whose copy
// failed ends the file with its name alone.

#include <cstdint>
#include <string>
#include <string_view>

#include "files/channels.h"

namespace linkweft {

// The report's one name, in the current directory (or, for a drop, the
// destination's).
inline constexpr std::string_view report_name = "report.txt";

class Report {
 public:
  explicit Report(Channels& channels);

  // Creates report.txt in `directory` (as written, with its separator; empty
  // for the current one), or empties it, and writes the two header lines
  // naming `destination_name`.
  void open(std::string_view destination_name, std::string_view directory = {});

  // The report's path as the user would name it: "report.txt" in the
  // current directory.
  const std::string& path() const { return path_; }

  // Begins a source's line with its name, exactly as taken from the reply;
  // an empty name adds nothing.
  void name_source(std::string_view source_name);

  // The source last named, as name_source had it; empty before the first.
  const std::string& last_source() const { return last_source_; }

  // Ends the source's line: `count` as a blank, all its digits and a blank,
  // then "bytes" and the line end.
  void count_source(std::uint64_t count);

  // Closes the report channel, flushing report.txt to its medium first: once
  // it returns, every line written is on the disk. The channel is gone
  // whatever the system answers; a refused flush or close raises its number
  // at the report's close statement (255). Nothing happens when the report
  // was never opened.
  void close();

 private:
  Channels& channels_;
  std::string path_{report_name};
  std::string last_source_;
};

}  // namespace linkweft
