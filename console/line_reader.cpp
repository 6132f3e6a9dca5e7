#include "console/line_reader.h"

#include <algorithm>

#include "console/reply_fields.h"
#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "frame/utf8.h"

namespace linkweft {

namespace {
constexpr char cursor_left = 29;
}  // namespace

LineReader::LineReader(ScreenWriter& screen, KeySource& keys) : screen_(screen), keys_(keys) {}

void LineReader::read_reply(std::string_view prompt, NameCompletion* names) {
  screen_.write_text(prompt);
  const std::uint16_t shape = screen_.show_cursor();
  line_.clear();
  cells_.clear();
  completion_.end();
  for (;;) {
    const Keystroke key = next_key();
    const bool completing = names != nullptr && (key == tab_key || key == back_tab_key);
    if (completing) {
      complete(*names, key == tab_key);
      continue;
    }
    completion_.end();
    if (is_typeable(key.character)) {
      type(key.character);
    } else if (key.character == backspace_key.character || key == left_arrow_key) {
      erase_last();
    } else if (key.character == escape_key.character) {
      while (!line_.empty()) erase_last();
    } else if (key.character == enter_key.character) {
      break;
    }
  }
  screen_.restore_cursor(shape);
  screen_.new_line();
  // The cursor goes as the line ends, not at the next wait: what follows
  // may be a long copy.
  screen_.flush();
  reply_ = utf8_of(line_);
  unread_ = reply_;
}

Keystroke LineReader::next_key() {
  for (;;) {
    take_pending_termination();
    if (break_pending()) take_break();
    screen_.flush();
    if (const auto key = keys_.wait_key()) return *key;
  }
}

void LineReader::type(char32_t character) {
  if (line_.size() >= max_reply) return;
  line_.push_back(character);
  cells_.push_back(screen_.write_character(character));
}

// Back over the character's cells, blanks on them, and back again.
void LineReader::erase_last() {
  if (line_.empty()) return;
  line_.pop_back();
  const auto cells = static_cast<std::size_t>(cells_.back());
  cells_.pop_back();
  if (cells == 0) {
    screen_.erase_mark();
    return;
  }
  const std::string back(cells, cursor_left);
  screen_.write_text(back + std::string(cells, ' ') + back);
}

void LineReader::complete(NameCompletion& names, bool forward) {
  if (const std::optional<std::u32string> line = completion_.press(line_, forward, names)) {
    show(*line);
  } else {
    screen_.write_text("\a");
  }
}

void LineReader::show(std::u32string_view line) {
  const auto differs = std::mismatch(line_.begin(), line_.end(), line.begin(), line.end());
  const auto kept = static_cast<std::size_t>(differs.first - line_.begin());
  while (line_.size() > kept) erase_last();
  for (const char32_t character : line.substr(kept)) type(character);
}

std::string LineReader::reply_line() const { return utf8_of(line_); }

std::string LineReader::take_text_field() { return linkweft::take_text_field(unread_); }

long double LineReader::take_number_field() { return linkweft::take_number_field(unread_); }

}  // namespace linkweft
