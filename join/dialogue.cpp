#include "join/dialogue.h"

#include "frame/arithmetic.h"
#include "frame/fatal_error.h"
#include "frame/program_start.h"
#include "join/channel_numbers.h"
#include "join/dialogue_texts.h"

namespace linkweft {

namespace {
constexpr int light_green = 10;
constexpr int black = 0;
}  // namespace

Dialogue::Dialogue(ScreenWriter& screen, LineReader& reader, Channels& channels, AppendLoop& append)
    : screen_(screen), reader_(reader), channels_(channels), append_(append) {}

void Dialogue::run() {
  program_start();
  std::string destination;
  do {
    show_banner();
    destination = ask_name(texts::destination_prompt, {81, 84, 89});
  } while (destination.empty());

  open_files(destination);
  for (;;) {
    const std::string source = ask_name(texts::source_prompt, {205, 208, 213});
    enter_statement(226);
    channels_.print_channel_text(channel::report, source);
    if (source.empty()) break;
    append_.append(source);
  }
  close_files();
  ask_final_question();
}

void Dialogue::show_banner() {
  screen_.set_colour(light_green, black, std::nullopt);
  screen_.clear_screen();
  for (const std::string_view line :
       {texts::title_line, texts::author_line, texts::email_line, texts::web_line}) {
    screen_.print_item(line);
    screen_.new_line();
  }
  screen_.new_line();
  screen_.new_line();
  screen_.print_item(texts::help_text);
  for (int i = 0; i < 3; ++i) screen_.new_line();
}

std::string Dialogue::ask_name(std::string_view prompt, QuestionStatements statements) {
  enter_statement(statements.prompt);
  reader_.read_reply(prompt);
  enter_statement(statements.field);
  std::string name = reader_.take_text_field();
  enter_statement(statements.assignment);
  return name;
}

void Dialogue::open_files(const std::string& destination) {
  enter_statement(136);
  channels_.open_channel(destination, 'B', channel::destination, channel::record_length);
  enter_statement(161);
  channels_.open_channel(texts::report_name, 'O', channel::report, channel::record_length);
  enter_statement(174);
  channels_.print_channel_text(channel::report, texts::destination_label);
  enter_statement(181);
  channels_.print_channel_text(channel::report, destination);
  enter_statement(183);
  channels_.end_channel_line(channel::report);
  enter_statement(196);
  channels_.print_channel_text(channel::report, texts::sources_label);
  enter_statement(198);
  channels_.end_channel_line(channel::report);
}

void Dialogue::close_files() {
  enter_statement(249);
  channels_.close_channel(channel::destination);
  enter_statement(255);
  channels_.close_channel(channel::report);
}

void Dialogue::ask_final_question() {
  screen_.new_line();
  screen_.print_item(texts::closing_message);
  screen_.new_line();
  enter_statement(273);
  reader_.read_reply("");
  enter_statement(276);
  const long double answer = reader_.take_number_field();
  enter_statement(283);
  store_single(answer);
}

}  // namespace linkweft
