#include "join/report.h"

#include "files/number_text.h"
#include "frame/fatal_error.h"
#include "join/channel_numbers.h"
#include "join/statements.h"

namespace linkweft {

namespace {
constexpr std::string_view report_name = "report.txt";
constexpr std::string_view destination_label = "NAME OF DESTINATION FILE:";
constexpr std::string_view sources_label = "FILES APPENDED:";
constexpr std::string_view count_unit = "bytes";

// Each write on the report channel is a statement of its own, marked
// before anything of it runs (making its text too), so that a failure
// names it.
void print_text(Channels& channels, statement::Value at, std::string_view text) {
  enter_statement(at);
  channels.print_channel_text(channel::report, text);
}

void print_count(Channels& channels, statement::Value at, std::uint64_t count) {
  enter_statement(at);
  channels.print_channel_text(channel::report, format_count(count));
}

void end_line(Channels& channels, statement::Value at) {
  enter_statement(at);
  channels.end_channel_line(channel::report);
}

}  // namespace

Report::Report(Channels& channels) : channels_(channels) {}

void Report::open(std::string_view destination_name) {
  enter_statement(statement::open_report);
  // Always report.txt: a Report.txt of the user's, where the file system
  // tells case apart, is another file.
  channels_.open_channel_as_spelt(report_name, 'O', channel::report);
  print_text(channels_, statement::write_destination_label, destination_label);
  print_text(channels_, statement::write_destination_name, destination_name);
  end_line(channels_, statement::end_destination_line);
  print_text(channels_, statement::write_sources_label, sources_label);
  end_line(channels_, statement::end_sources_line);
}

void Report::name_source(std::string_view source_name) {
  last_source_ = source_name;
  print_text(channels_, statement::write_source_name, source_name);
}

void Report::count_source(std::uint64_t count) {
  print_count(channels_, statement::write_count, count);
  print_text(channels_, statement::write_count_unit, count_unit);
  end_line(channels_, statement::end_source_line);
}

void Report::close() {
  enter_statement(statement::close_report);
  channels_.close_channel(channel::report);
}

}  // namespace linkweft
