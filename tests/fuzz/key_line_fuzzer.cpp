// Terminal bytes through the key decoder into the line reader, as typed.
//
// Input: one byte of display columns (below 80 selects the 40-column
// screen), then chunks, each a header byte and up to 127 bytes: the header's
// low seven bits count the chunk's bytes, its top bit puts a pause after
// them (the wait that ends an incomplete sequence). The input ends in a
// pause and the end of the input (which closes a last line), and the end
// of the keys sets the pending break, as the break key does. Tab and
// Shift+Tab complete against names that complete anything typed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bottom_row.h"
#include "console/line_reader.h"
#include "console/name_completion.h"
#include "console/screen_writer.h"
#include "frame/pending_break.h"
#include "fuzz_check.h"
#include "host/shared/key_decoder.h"
#include "support/scripted_host.h"
#include "support/unicode_text.h"

namespace linkweft::fuzz {
namespace {

constexpr std::uint8_t chunk_size_bits = 0x7F;
constexpr std::uint8_t pause_bit = 0x80;

// Every Unicode character but the controls.
bool is_typeable(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0xD800 && c < 0xE000) && c <= 0x10FFFF;
}

// Only the keys the decoder documents ever come out of it.
bool is_documented_key(Keystroke key) {
  if (is_typeable(key.character)) return key.scan_code == 0;
  return key == backspace_key || key == enter_key || key == escape_key || key == left_arrow_key || key == tab_key ||
         key == back_tab_key || key == ignored_key || key == break_key;
}

// Completes whatever is typed: with a digit, with a wide character, with a
// comma that only a quoted field can give, and with a tail too long for any
// line.
class AnythingCompletes : public NameCompletion {
 public:
  NameCompletions complete(std::string_view typed) override {
    const std::string name(typed);
    return {{name + "1", name + "1\u65E5", name + ",x", name + std::string(LineReader::max_reply, 'z')}, name + "1"};
  }
};

// Feeds every chunk to one decoder whole and to another byte by byte: how
// the bytes are split must never change the keystrokes.
class SplitDecoders {
 public:
  void feed(std::span<const std::uint8_t> chunk) {
    whole_.feed(chunk);
    for (const std::uint8_t byte : chunk) single_.feed(byte);
    bytes_fed_ += chunk.size();
    check(whole_.waiting_for_more() == single_.waiting_for_more(), "split feeds wait alike");
    collect();
  }

  void pause() {
    whole_.flush_incomplete();
    single_.flush_incomplete();
    check(!whole_.waiting_for_more(), "nothing incomplete after a pause");
    collect();
  }

  void end_of_input() {
    whole_.end_of_input();
    single_.end_of_input();
    check(!whole_.waiting_for_more(), "nothing incomplete at the end");
    collect();
    check(keys_.empty() || keys_.back() == enter_key, "the input ends with an Enter");
  }

  const std::vector<Keystroke>& keys() const { return keys_; }

 private:
  void collect() {
    while (const auto key = whole_.take()) {
      const auto same = single_.take();
      check(same && *same == *key, "split feeds decode the same keys");
      check(is_documented_key(*key), "only documented keys come out");
      keys_.push_back(*key);
    }
    check(!single_.take(), "split feeds decode no extra keys");
    check(keys_.size() <= bytes_fed_ + 1, "every key takes at least one byte, but the closing Enter");
  }

  KeyDecoder whole_;
  KeyDecoder single_;
  std::size_t bytes_fed_ = 0;
  std::vector<Keystroke> keys_;
};

std::vector<Keystroke> decode_chunks(std::span<const std::uint8_t> input) {
  SplitDecoders decoders;
  while (!input.empty()) {
    const std::uint8_t header = input.front();
    input = input.subspan(1);
    const std::size_t size = std::min<std::size_t>(header & chunk_size_bits, input.size());
    decoders.feed(input.first(size));
    input = input.subspan(size);
    if ((header & pause_bit) != 0) decoders.pause();
  }
  decoders.pause();
  decoders.end_of_input();
  return decoders.keys();
}

// What the reply line must hold after each key, by the editing rules, and
// how often the bell must have rung: for each Tab that completed nothing.
class ReplyModel {
 public:
  void apply(Keystroke key) {
    if (key == tab_key || key == back_tab_key) {
      if (auto shown = cycle_.press(line_, key == tab_key, names_)) {
        line_ = std::move(*shown);
      } else {
        ++bells_;
      }
      return;
    }
    cycle_.end();
    if (is_typeable(key.character)) {
      if (line_.size() < LineReader::max_reply) line_.push_back(key.character);
    } else if (key == backspace_key || key == left_arrow_key) {
      if (!line_.empty()) line_.pop_back();
    } else if (key == escape_key) {
      line_.clear();
    }
  }
  void start_line() {
    line_.clear();
    cycle_.end();
  }
  const std::u32string& line() const { return line_; }
  int bells() const { return bells_; }

 private:
  std::u32string line_;
  AnythingCompletes names_;
  CompletionCycle cycle_{LineReader::max_reply};
  int bells_ = 0;
};

// Plays the keys, checking the screen and the line each time the reader
// waits, that is after every keystroke; then sets the pending break.
class CheckedKeys : public KeySource {
 public:
  CheckedKeys(std::vector<Keystroke> keys, const ScreenWriter& screen, const testing::RecordingDisplay& display)
      : keys_(std::move(keys)), screen_(screen), display_(display), bottom_row_(screen.grid()) {}

  void watch(const LineReader& reader) { reader_ = &reader; }
  ReplyModel& model() { return model_; }

  // As the terminal's key source does, the break key sets the pending break.
  std::optional<Keystroke> wait_key() override {
    check_while_waiting();
    if (next_ == keys_.size() || keys_[next_] == break_key) {
      set_pending_break();
      return std::nullopt;
    }
    const Keystroke key = keys_[next_++];
    model_.apply(key);
    return key;
  }

  void discard_typeahead() override { next_ = keys_.size(); }

  void check_screen() const {
    const CursorState cursor = screen_.cursor();
    check(cursor.row >= 1 && cursor.row <= ScreenWriter::window_rows, "cursor row inside the window");
    check(cursor.column >= 1 && cursor.column <= screen_.width(), "cursor column inside the row");
    check(bottom_row_.unchanged_in(screen_.grid()), "row 25 untouched");
  }

  void check_line() const {
    const std::u32string line = testing::characters_of(reader_->reply_line());
    check(line.size() <= LineReader::max_reply, "reply line at most 255 characters");
    for (const char32_t c : line) check(is_typeable(c), "reply line typeable");
    check(line == model_.line(), "reply line follows the editing keys");
    check(display_.bells == model_.bells(), "only a Tab that completes nothing rings the bell");
  }

 private:
  void check_while_waiting() {
    check_screen();
    check_line();
    check(display_.presents > presents_seen_, "the grid is presented before each wait");
    presents_seen_ = display_.presents;
    check(display_.cursor == screen_.cursor() && display_.cursor.visible, "cursor shown while editing");
  }

  std::vector<Keystroke> keys_;
  std::size_t next_ = 0;
  const ScreenWriter& screen_;
  const testing::RecordingDisplay& display_;
  const LineReader* reader_ = nullptr;
  ReplyModel model_;
  BottomRow bottom_row_;
  int presents_seen_ = 0;
};

void read_replies(const std::vector<Keystroke>& keys, int columns) {
  testing::RecordingDisplay display(columns);
  ScreenWriter screen(display);
  screen.initialise();
  screen.clear_screen();
  CheckedKeys played(keys, screen, display);
  LineReader reader(screen, played);
  played.watch(reader);
  AnythingCompletes names;
  try {
    for (;;) {
      played.model().start_line();
      reader.read_reply("Name? ", &names);
      played.check_line();
      played.check_screen();
      check(!screen.cursor().visible, "cursor hidden again after the reply");
    }
  } catch (const BreakTaken&) {
    check(!break_pending(), "taking the break clears it");
  }
}

}  // namespace
}  // namespace linkweft::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  linkweft::clear_pending_break();
  const std::span<const std::uint8_t> input(data, size);
  const auto keys = linkweft::fuzz::decode_chunks(input.subspan(1));
  linkweft::fuzz::read_replies(keys, input.front());
  return 0;
}
