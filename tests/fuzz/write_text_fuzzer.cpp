// Bytes, items, new lines and colour changes through the screen writer.
//
// Input: one byte of display columns (below 80 selects the 40-column
// screen), then operations. The low three bits of an operation byte choose
// it, the upper five size it:
//   0-3  write_text of the next (byte >> 3) bytes
//   4    print_item of the next (byte >> 3) bytes
//   5    new_line
//   6    set_colour; bits 3, 4 and 5 give foreground, background and border,
//        each as the next byte read as signed
//   7    clear_screen
// Every operation goes to two writers: one takes each write_text text whole,
// the other byte by byte with the checks after every byte; both must end
// each text alike.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bottom_row.h"
#include "console/cp437.h"
#include "console/screen_writer.h"
#include "frame/fatal_error.h"
#include "fuzz_check.h"
#include "support/scripted_host.h"

namespace linkweft::fuzz {
namespace {

// Serves both as a screen width and as the dividing line: a display of 79 columns must give 40,
// and one of 80 up to the largest input byte, 255, must give 80.
constexpr int wide_screen = 80;
constexpr int narrow_screen = 40;
constexpr int tab_stop = 8;
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t form_feed = 12;
// This mask and the two after it share out the attribute byte without overlap: 0x80, 0x0F and 0x70
// together make 0xFF. Each colour can therefore be replaced while the bits of the other stay as
// they were.
constexpr std::uint8_t blink_bit = 0x80;
constexpr std::uint8_t foreground_bits = 0x0F;
constexpr std::uint8_t background_bits = 0x70;
constexpr int largest_foreground = 31;
constexpr int first_blinking_foreground = 16;
constexpr int largest_background = 15;
constexpr int largest_border = 15;

// The codes write_text acts on instead of storing them.
bool is_control(std::uint8_t code) {
  // A code missing from this list must show up as a glyph at the cursor, because write_byte runs
  // check_stored on it. Codes 0, 8 and 27 are among those stored.
  switch (code) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31: return true;
    default: return false;
  }
}

// Lets print_item skip the one-row check: with a control code in the item, its size no longer
// tells how many cells it filled.
bool holds_control(std::string_view text) {
  for (const char c : text)
    if (is_control(static_cast<std::uint8_t>(c))) return true;
  return false;
}

// The view borrows the input's bytes without copying them, so it is good only while the fuzzer's
// data is.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An empty member means the colour is not given and must stay as it is, which differs from giving
// 0.
struct ColourRequest {
  std::optional<int> foreground;
  std::optional<int> background;
  std::optional<int> border;
};

// A value that is not given counts as in range, so it neither raises nor stops the values after
// it.
bool in_range(std::optional<int> value, int largest) { return !value || (*value >= 0 && *value <= largest); }

// One bad value anywhere is enough to raise, even when earlier ones were already applied:
// foreground 3 with background 16 raises, yet leaves foreground 3 set.
bool raises(const ColourRequest& request) {
  return !in_range(request.foreground, largest_foreground) || !in_range(request.background, largest_background) ||
         !in_range(request.border, largest_border);
}

struct Colours {
  std::uint8_t attribute;
  int border;
};

// What set_colour must leave: each given value in turn, up to the first out
// of range, by the attribute layout (foreground bits 0-3, blink bit 7 for
// foregrounds 16-31, background bits 4-6).
Colours expected_colours(Colours colours, const ColourRequest& request) {
  if (request.foreground) {
    // Returning here leaves all three colours as they were, since the foreground comes first.
    if (!in_range(request.foreground, largest_foreground)) return colours;
    const int foreground = *request.foreground;
    // The old blink bit is dropped along with the old foreground. From 0x17, foreground 20 gives
    // 0x10 | 0x04 | 0x80 = 0x94; foreground 4 after that gives 0x14, no longer blinking.
    colours.attribute =
        static_cast<std::uint8_t>((colours.attribute & background_bits) | (foreground & foreground_bits) |
                                  (foreground >= first_blinking_foreground ? blink_bit : 0));
  }
  if (request.background) {
    // The foreground applied above stays in the result, although the request as a whole raises.
    if (!in_range(request.background, largest_background)) return colours;
    // Backgrounds up to 15 are accepted but only three bits are kept: 9 << 4 is 0x90, masked to
    // 0x10, the same as background 1. The mask also keeps bit 3 of the value out of the blink bit.
    colours.attribute = static_cast<std::uint8_t>((colours.attribute & ~background_bits) |
                                                  ((*request.background << 4) & background_bits));
  }
  if (request.border) {
    if (!in_range(request.border, largest_border)) return colours;
    colours.border = *request.border;
  }
  return colours;
}

// Pairs a recording display with the screen writer that draws on it. The display must stay
// declared first, because members are built in declaration order and the writer is constructed
// from it.
class Writer {
 public:
  explicit Writer(int columns) : display_(columns), screen_(display_) { screen_.initialise(); }

  ScreenWriter& screen() { return screen_; }
  const ScreenWriter& screen() const { return screen_; }
  int bells() const { return display_.bells; }

  // Compares the bell count as well as the screen state, since a bell leaves no trace in the grid
  // or the cursor.
  bool same_as(const Writer& other) const {
    return screen_.grid() == other.screen_.grid() && screen_.cursor() == other.screen_.cursor() &&
           screen_.attribute() == other.screen_.attribute() && screen_.border() == other.screen_.border() &&
           bells() == other.bells();
  }

 private:
  testing::RecordingDisplay display_;
  ScreenWriter screen_;
};

// The writer that takes one byte at a time, checked after each.
class CheckedWriter {
 public:
  // The first copy of the bottom row is taken from the initialised screen, which works only
  // because writer_ is declared before bottom_row_.
  explicit CheckedWriter(int columns) : writer_(columns), bottom_row_(screen().grid()) {
    check(screen().width() == (columns < wide_screen ? narrow_screen : wide_screen), "width from the display");
  }

  const Writer& writer() const { return writer_; }

  void write_text(std::string_view text) {
    for (const char c : text) write_byte(static_cast<std::uint8_t>(c));
  }

  void print_item(std::string_view item) {
    screen().print_item(item);
    // A form feed inside the item clears row 25 too. The new row must be taken before
    // check_always, which would otherwise compare it with the one from before the clearing.
    if (item.find(static_cast<char>(form_feed)) != std::string_view::npos) bottom_row_.take(screen().grid());
    check_always();
    // Longer items have to be split, and an empty one leaves no cells to look for, so only items
    // of 1 to width plain codes are held to one row.
    if (!holds_control(item) && !item.empty() && item.size() <= static_cast<std::size_t>(screen().width()))
      check_item_on_one_row(item);
  }

  void new_line() {
    // Read before the call, as the expected row depends on it: row 5 leads to 6, while the last
    // window row stays where it is and the text scrolls instead.
    const int row = screen().cursor().row;
    screen().new_line();
    check(screen().cursor().column == 1, "a new line starts at column 1");
    check(screen().cursor().row == std::min(row + 1, ScreenWriter::window_rows), "a new line goes one row down");
    check_always();
  }

  void clear_screen() {
    screen().clear_screen();
    check_cleared();
  }

  void set_colour(const ColourRequest& request) {
    // Taken before the call, because the expected result builds on the colours not given in the
    // request.
    const Colours before{screen().attribute(), screen().border()};
    bool raised = false;
    try {
      screen().set_colour(request.foreground, request.background, request.border);
    } catch (const FatalError& failure) {
      check(failure.error_number == error::invalid_argument, "a colour out of range raises error 5");
      raised = true;
    }
    // Works in both directions: a missing error fails as much as an unexpected one.
    check(raised == raises(request), "only a colour out of range raises");
    check_colours(request, before);
  }

 private:
  ScreenWriter& screen() { return writer_.screen(); }
  const ScreenWriter& screen() const { return writer_.screen(); }

  void write_byte(std::uint8_t byte) {
    // Cursor, attribute and bell count are copied before the write, since the checks below compare
    // the state after it with these.
    const CursorState before = screen().cursor();
    const std::uint8_t attribute = screen().attribute();
    const int bells = writer_.bells();
    screen().write_text(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    // Clearing replaces row 25 and homes the cursor, so this path has its own check, which also
    // takes the new bottom row for later comparisons.
    if (byte == form_feed) {
      check_cleared();
      return;
    }
    if (!is_control(byte)) check_stored(byte, before, attribute);
    check(writer_.bells() == bells + (byte == bell ? 1 : 0), "only the bell code rings");
    if (byte == bell) check(screen().cursor() == before, "the bell leaves the cursor");
    // Columns 1, 9, 17 and so on pass; column 1 covers a tab that moves on to the next row.
    if (byte == tab) check((screen().cursor().column - 1) % tab_stop == 0, "a tab ends on a tab stop");
    check_always();
  }

  // A stored byte lands at the cursor, which moves right or wraps to the
  // next row; wrapping from row 24 scrolls the byte up one row.
  void check_stored(std::uint8_t byte, CursorState before, std::uint8_t attribute) {
    // The wrap comes with the byte that fills the last column, not with the one after it. At width
    // 80, a byte at row 10, column 80 stays there and the cursor goes to row 11, column 1; at row
    // 24 the glyph is found in row 23 and the cursor stays in row 24.
    const bool wraps = before.column == screen().width();
    const bool scrolls = wraps && before.row == ScreenWriter::window_rows;
    const Cell& cell = screen().grid().at(scrolls ? before.row - 1 : before.row, before.column);
    check(cell == Cell{cp437_glyph(byte), attribute}, "a stored byte's glyph lands at the cursor in the attribute");
    const CursorState after = screen().cursor();
    if (wraps) {
      check(after.column == 1 && after.row == std::min(before.row + 1, ScreenWriter::window_rows),
            "the cursor wraps past the last column");
    } else {
      check(after.row == before.row && after.column == before.column + 1, "the cursor moves right");
    }
  }

  // An item that fits a row was begun on a row with room for it.
  void check_item_on_one_row(std::string_view item) {
    const CursorState after = screen().cursor();
    const int size = static_cast<int>(item.size());
    // The item's place is worked back from where the cursor ended, since print_item may have
    // started a new row first. Column 1 means the item filled its row and wrapped: at width 40,
    // five characters ending with the cursor at row 8, column 1 stand in row 7, columns 36 to 40.
    // With the cursor at column 12 they stand in columns 7 to 11.
    const int row = after.column == 1 ? after.row - 1 : after.row;
    const int first_column = after.column == 1 ? screen().width() - size + 1 : after.column - size;
    // A first column below 1 shows a split: five characters with the cursor at column 3 would have
    // begun at column -2.
    check(row >= 1 && first_column >= 1, "an item that fits is not split across rows");
    for (int i = 0; i < size; ++i) {
      check(screen().grid().at(row, first_column + i).character == cp437_glyph(static_cast<std::uint8_t>(item[i])),
            "an item that fits stands whole on one row");
    }
  }

  // Goes through every grid row, including row 25, which other operations must leave alone. Call
  // it only straight after a clearing, as it takes the bottom row it finds as the one to keep.
  void check_cleared() {
    const Cell blank{' ', screen().attribute()};
    for (int r = 1; r <= Grid::rows; ++r)
      for (int c = 1; c <= screen().width(); ++c) check(screen().grid().at(r, c) == blank, "clearing blanks every row");
    check(screen().cursor().row == 1 && screen().cursor().column == 1, "clearing homes the cursor");
    bottom_row_.take(screen().grid());
  }

  void check_colours(const ColourRequest& request, Colours before) const {
    const Colours expected = expected_colours(before, request);
    check(screen().attribute() == expected.attribute, "attribute from the colours applied");
    check(screen().border() == expected.border, "border from the colours applied");
  }

  // After a clearing, bottom_row_ must be taken anew before this runs.
  void check_always() const {
    const CursorState cursor = screen().cursor();
    check(cursor.row >= 1 && cursor.row <= ScreenWriter::window_rows, "cursor row inside the window");
    check(cursor.column >= 1 && cursor.column <= screen().width(), "cursor column inside the row");
    check(bottom_row_.unchanged_in(screen().grid()), "row 25 only changes by clearing");
  }

  Writer writer_;
  BottomRow bottom_row_;
};

// Reads the input front to back; what is left of the span is its only state, so the order of the
// calls decides which operation gets which bytes.
class Operations {
 public:
  explicit Operations(std::span<const std::uint8_t> input) : input_(input) {}

  bool done() const { return input_.empty(); }

  // Needs at least one byte left, so callers test done() or the size first.
  std::uint8_t next_byte() {
    const std::uint8_t byte = input_.front();
    input_ = input_.subspan(1);
    return byte;
  }

  // Asking for more than is left gives what there is, so an input cut short still runs its last
  // operation: 31 wanted with 4 left gives 4.
  std::string_view next_text(std::size_t size) {
    const auto bytes = input_.first(std::min(size, input_.size()));
    input_ = input_.subspan(bytes.size());
    return as_text(bytes);
  }

  // A value that is asked for after the input has run out counts as not given. Reading the byte as
  // signed reaches both sides of the ranges: 0xFF is -1, 0x7F is 127.
  std::optional<int> next_value_if(bool given) {
    if (!given || done()) return std::nullopt;
    return static_cast<std::int8_t>(next_byte());
  }

 private:
  std::span<const std::uint8_t> input_;
};

void set_colour_on_both(Writer& whole, CheckedWriter& checked, const ColourRequest& request) {
  try {
    whole.screen().set_colour(request.foreground, request.background, request.border);
  } catch (const FatalError&) {
    // Checked on the other writer; here only the state after it matters.
  }
  checked.set_colour(request);
}

void run_operation(std::uint8_t operation, Operations& input, Writer& whole, CheckedWriter& checked) {
  // Sizes run from 0 to 31. For example, 0x2B has low bits 3 and upper bits 5: write_text of the
  // next five bytes.
  const std::size_t size = operation >> 3;
  switch (operation & 7) {
    case 4: {
      const std::string_view item = input.next_text(size);
      whole.screen().print_item(item);
      checked.print_item(item);
      break;
    }
    case 5:
      whole.screen().new_line();
      checked.new_line();
      break;
    case 6: {
      ColourRequest request;
      // Kept as separate statements so that the bytes are read in a fixed order. A colour whose
      // bit is clear takes no byte: 0x2E reads a foreground and then a border.
      request.foreground = input.next_value_if((operation & 0x08) != 0);
      request.background = input.next_value_if((operation & 0x10) != 0);
      request.border = input.next_value_if((operation & 0x20) != 0);
      set_colour_on_both(whole, checked, request);
      break;
    }
    case 7:
      whole.screen().clear_screen();
      checked.clear_screen();
      break;
    default: {
      const std::string_view text = input.next_text(size);
      whole.screen().write_text(text);
      checked.write_text(text);
      // Compared after texts only, but differences left by earlier items, new lines, clearings or
      // colours show up here too.
      check(whole.same_as(checked.writer()), "whole texts and single bytes end alike");
      break;
    }
  }
}

}  // namespace
}  // namespace linkweft::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linkweft::fuzz;
  // The columns byte is read without a further test, so an empty input has to stop here.
  if (size == 0) return 0;
  Operations input(std::span<const std::uint8_t>(data, size));
  const int columns = input.next_byte();
  // Both writers are made anew for each input and with the same columns, so a crash repeats from
  // its input alone and any difference comes from the operations.
  Writer whole(columns);
  CheckedWriter checked(columns);
  while (!input.done()) run_operation(input.next_byte(), input, whole, checked);
  return 0;
}
