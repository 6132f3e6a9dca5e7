/*
 * Runs a program's output through libvterm and lets a test ask what a user would see. feed passes
 * bytes to the parser, which calls the static on_ functions while it works; they get the object
 * back from the user pointer and note titles, bells, scrolled-off lines and replies. Cells are not
 * kept here but fetched from libvterm through cell_at on each question. Rows and columns count
 * from 1 in the queries and from 0 in libvterm. The object's address is registered with libvterm,
 * so it must stay in place.
 */
#include "support/virtual_terminal.h"

#include <array>
#include <utility>

namespace linkweft::testing {
namespace {

// The PC and ANSI orders of the eight base colours swap red and blue, so the
// same table maps either way.
constexpr std::array<int, 8> swap_red_and_blue = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red;
  int green;
  int blue;
};

// The position in the table is the PC colour number that pc_colour returns, so the order of the
// rows matters.
constexpr std::array<Rgb, 16> pc_palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The default flag is tested first, because libvterm's default colour also carries an ordinary
// value that could match the palette. Index 9 has low bits 1, which map to 4, and keeps the 8,
// giving 12. An RGB colour has to match a palette row exactly: AA 55 00 gives 6, and one step off
// gives foreign_colour.
int pc_colour(const VTermColor& colour, bool is_default) {
  if (is_default) return VirtualTerminal::default_colour;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index > 15) return VirtualTerminal::foreign_colour;
    return swap_red_and_blue[index & 7] | (index & 8);
  }
  for (std::size_t pc = 0; pc < pc_palette.size(); ++pc) {
    const Rgb& rgb = pc_palette[pc];
    if (colour.rgb.red == rgb.red && colour.rgb.green == rgb.green && colour.rgb.blue == rgb.blue) {
      return static_cast<int>(pc);
    }
  }
  return VirtualTerminal::foreign_colour;
}

// The text of a row of cells, wide characters counted once, trailing blanks
// dropped.
std::string cells_text(const VTermScreenCell* cells, int count) {
  std::u32string text;
  // A wide character covers two cells, so its second one is skipped; the step is at least 1, so
  // the loop moves on whatever the width says.
  for (int column = 0; column<count; column += cells[column].width> 1 ? cells[column].width : 1) {
    const VTermScreenCell& cell = cells[column];
    if (cell.chars[0] == 0) {
      text += U' ';
      continue;
    }
    // Combining characters follow the base character in the same cell, up to a zero or the end of
    // the array.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      text += static_cast<char32_t>(cell.chars[i]);
    }
  }
  // In a blank row nothing is found, and npos + 1 wraps to 0, which erases the whole text.
  text.erase(text.find_last_not_of(U' ') + 1);
  return utf8(text);
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns, bool title_stack)
    : vterm_(vterm_new(rows, columns)),
      screen_(vterm_obtain_screen(vterm_)),
      rows_(rows),
      columns_(columns),
      title_stack_enabled_(title_stack) {
  // Static because libvterm keeps the pointer to the table, not a copy, and uses it long after the
  // constructor.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &VirtualTerminal::on_settermprop,
      .bell = &VirtualTerminal::on_bell,
      .resize = nullptr,
      .sb_pushline = &VirtualTerminal::on_pushline,
      .sb_popline = nullptr,
  };
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &VirtualTerminal::on_output, this);
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  static const VTermParserCallbacks unrecognised = {
      .text = nullptr,
      .control = nullptr,
      .escape = nullptr,
      .csi = &VirtualTerminal::on_unrecognised_csi,
      .osc = nullptr,
      .dcs = nullptr,
      .resize = nullptr,
  };
  vterm_screen_set_unrecognised_fallbacks(screen_, &unrecognised, this);
  // Without this libvterm has no second buffer to switch to.
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm needs a reset before first use. It comes last so that the properties it reports,
  // cursor visibility among them, reach on_settermprop.
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() { vterm_free(vterm_); }

// libvterm keeps its parsing state between calls, so a sequence may be cut across two feeds, as
// the chunks of draw_until can do.
void VirtualTerminal::feed(std::string_view bytes) {
  received_ += bytes;
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::resize(int rows, int columns) {
  vterm_set_size(vterm_, rows, columns);
  rows_ = rows;
  columns_ = columns;
}

char32_t VirtualTerminal::glyph(int row, int column) const {
  const VTermScreenCell cell = cell_at(row, column);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string VirtualTerminal::text(int row) const {
  std::vector<VTermScreenCell> cells;
  for (int column = 1; column <= columns_; ++column) cells.push_back(cell_at(row, column));
  return cells_text(cells.data(), columns_);
}

int VirtualTerminal::foreground(int row, int column) const {
  const VTermScreenCell cell = cell_at(row, column);
  return pc_colour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int VirtualTerminal::background(int row, int column) const {
  const VTermScreenCell cell = cell_at(row, column);
  return pc_colour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

bool VirtualTerminal::blink(int row, int column) const { return cell_at(row, column).attrs.blink != 0; }

bool VirtualTerminal::default_colours(int row, int column) const {
  return foreground(row, column) == default_colour && background(row, column) == default_colour;
}

bool VirtualTerminal::other_attributes(int row, int column) const {
  const VTermScreenCellAttrs attrs = cell_at(row, column).attrs;
  return attrs.bold != 0 || attrs.underline != 0 || attrs.italic != 0 || attrs.reverse != 0 || attrs.strike != 0 ||
         attrs.font != 0;
}

int VirtualTerminal::cursor_row() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int VirtualTerminal::cursor_column() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

// Replies are what the terminal would send back, such as answers to queries; they reach the
// program only if the test passes them on.
std::string VirtualTerminal::take_replies() { return std::exchange(replies_, std::string()); }

std::string VirtualTerminal::dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    const std::string number = std::to_string(row);
    // The size test keeps the unsigned subtraction from wrapping for row numbers of more than
    // three digits.
    out += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "|" + text(row) + "\n";
  }
  out += "cursor at row " + std::to_string(cursor_row()) + ", column " + std::to_string(cursor_column()) +
         (cursor_visible_ ? ", shown\n" : ", hidden\n");
  return out;
}

int VirtualTerminal::on_settermprop(VTermProp prop, VTermValue* value, void* user) {
  auto& terminal = *static_cast<VirtualTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) terminal.cursor_visible_ = value->boolean != 0;
  // Not cleared when the program leaves the alternate screen, so a test can ask afterwards.
  if (prop == VTERM_PROP_ALTSCREEN && value->boolean != 0) terminal.alternate_screen_used_ = true;
  if (prop == VTERM_PROP_TITLE) {
    terminal.title_ = value->string != nullptr ? value->string : "";
    terminal.titles_set_.push_back(terminal.title_);
  }
  return 1;
}

int VirtualTerminal::on_unrecognised_csi(const char* leader, const long arguments[], int count,
                                         const char* intermediates, char command, void* user) {
  auto& terminal = *static_cast<VirtualTerminal*>(user);
  // The count is checked before arguments[0] is read. Returning 0 tells libvterm that the sequence
  // was not handled.
  if (command != 't' || leader != nullptr || intermediates != nullptr || count < 1) return 0;
  if (!terminal.title_stack_enabled_) return 1;
  const long operation = CSI_ARG(arguments[0]);
  // In xterm's window operations 22 saves the title and 23 restores it. With title "a", a save,
  // title "b" and a restore, title_ is "a" again and titles_set_ ends in a, b, a. A restore with
  // nothing saved changes nothing.
  if (operation == 22) terminal.title_stack_.push_back(terminal.title_);
  if (operation == 23 && !terminal.title_stack_.empty()) {
    terminal.title_ = terminal.title_stack_.back();
    terminal.title_stack_.pop_back();
    terminal.titles_set_.push_back(terminal.title_);
  }
  return 1;
}

int VirtualTerminal::on_bell(void* user) {
  ++static_cast<VirtualTerminal*>(user)->bells_;
  return 1;
}

int VirtualTerminal::on_pushline(int columns, const VTermScreenCell* cells, void* user) {
  // Turned into text at once, as the cells belong to libvterm and are there for this call.
  static_cast<VirtualTerminal*>(user)->scrollback_.push_back(cells_text(cells, columns));
  return 1;
}

void VirtualTerminal::on_output(const char* bytes, std::size_t length, void* user) {
  static_cast<VirtualTerminal*>(user)->replies_.append(bytes, length);
}

VTermScreenCell VirtualTerminal::cell_at(int row, int column) const {
  // Zeroed first, so a position outside the screen, which libvterm does not fill in, reads as a
  // blank glyph.
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

}  // namespace linkweft::testing
