#include "join/report.h"

#include <array>
#include <cstddef>
#include <string>

#include "files/number_text.h"
#include "frame/fatal_error.h"
#include "join/channel_numbers.h"
#include "join/statements.h"

namespace linkweft {

namespace {
constexpr std::string_view destination_label = "NAME OF DESTINATION FILE:";
constexpr std::string_view sources_label = "FILES APPENDED:";
constexpr std::string_view count_unit = "bytes";

// Each piece of text on the report channel is a statement of its own; the
// pieces of a line go in one write, and a failure names the statement whose
// bytes did not all reach the file.
struct Piece {
  const statement::Statement& at;
  std::string_view text;
};

template <std::size_t count>
void print_pieces(Channels& channels, const Piece (&pieces)[count]) {
  std::array<std::string_view, count> texts;
  for (std::size_t i = 0; i < count; ++i) texts[i] = pieces[i].text;
  enter_statement(pieces[0].at);
  channels.print_channel_pieces(channel::report, texts,
                                [&](std::size_t failing) { enter_statement(pieces[failing].at); });
}

constexpr std::string_view line_end = "\r\n";

}  // namespace

Report::Report(Channels& channels) : channels_(channels) {}

void Report::open(std::string_view destination_name, std::string_view directory) {
  enter_statement(statement::open_report);
  path_ = std::string(directory) + std::string(report_name);
  // Always report.txt: a Report.txt of the user's, where the file system
  // tells case apart, is another file.
  channels_.open_channel_as_spelt(path_, 'O', channel::report);
  print_pieces(channels_, {{statement::write_destination_label, destination_label},
                           {statement::write_destination_name, destination_name},
                           {statement::end_destination_line, line_end},
                           {statement::write_sources_label, sources_label},
                           {statement::end_sources_line, line_end}});
}

void Report::name_source(std::string_view source_name) {
  last_source_ = source_name;
  enter_statement(statement::write_source_name);
  channels_.print_channel_text(channel::report, source_name);
}

void Report::count_source(std::uint64_t count) {
  enter_statement(statement::write_count);
  const std::string digits = format_count(count);
  print_pieces(channels_, {{statement::write_count, digits},
                           {statement::write_count_unit, count_unit},
                           {statement::end_source_line, line_end}});
}

void Report::close() {
  enter_statement(statement::close_report);
  channels_.close_channel(channel::report);
}

}  // namespace linkweft
