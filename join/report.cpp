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
}  // namespace

Report::Report(Channels& channels) : channels_(channels) {}

void Report::open(std::string_view destination_name) {
  enter_statement(statement::open_report);
  channels_.open_channel(report_name, 'O', channel::report, channel::record_length);
  enter_statement(statement::write_destination_label);
  channels_.print_channel_text(channel::report, destination_label);
  enter_statement(statement::write_destination_name);
  channels_.print_channel_text(channel::report, destination_name);
  enter_statement(statement::end_destination_line);
  channels_.end_channel_line(channel::report);
  enter_statement(statement::write_sources_label);
  channels_.print_channel_text(channel::report, sources_label);
  enter_statement(statement::end_sources_line);
  channels_.end_channel_line(channel::report);
}

void Report::name_source(std::string_view source_name) {
  enter_statement(statement::write_source_name);
  channels_.print_channel_text(channel::report, source_name);
}

void Report::count_source(std::uint64_t count) {
  enter_statement(statement::write_count);
  channels_.print_channel_text(channel::report, format_count(count));
  enter_statement(statement::write_count_unit);
  channels_.print_channel_text(channel::report, count_unit);
  enter_statement(statement::end_source_line);
  channels_.end_channel_line(channel::report);
}

void Report::close() {
  enter_statement(statement::close_report);
  channels_.close_channel(channel::report);
}

}  // namespace linkweft
