#pragma once
// The line reader: shows a prompt, lets the user type and correct one reply
// line, and hands out its fields.

#include <string>
#include <string_view>
#include <vector>

#include "console/key_source.h"
#include "console/name_completion.h"
#include "console/screen_writer.h"

namespace linkweft {

class LineReader {
 public:
  static constexpr std::size_t max_reply = 255;

  LineReader(ScreenWriter& screen, KeySource& keys);

  // Writes `prompt` as it is (no fit check), edits a line until Enter with the
  // cursor shown, then ends the row and presents the screen with the cursor
  // hidden again. The typed line becomes the reply line, read from its start.
  // Every Unicode character but the controls (C0, DEL and C1) is typed, in
  // the cells terminals give it, up to max_reply characters; Backspace and
  // Left arrow take the last one away, a mark before its letter. With `names`, Tab and Shift+Tab
  // complete the name being typed (CompletionCycle), ringing the bell when
  // nothing completes it; any other key ends a cycle. Takes a pending
  // termination or break while it waits: then it never returns.
  void read_reply(std::string_view prompt, NameCompletion* names = nullptr);

  // The next field of the reply line as text (UTF-8), or as a number.
  std::string take_text_field();
  long double take_number_field();

  // The reply line in UTF-8: while it is edited, as it stands.
  std::string reply_line() const;

 private:
  Keystroke next_key();
  void type(char32_t character);
  void erase_last();
  // Tab (`forward`) or Shift+Tab.
  void complete(NameCompletion& names, bool forward);
  // Erases what `line` does not share with the line, then types the rest.
  void show(std::u32string_view line);

  ScreenWriter& screen_;
  KeySource& keys_;
  // The line being edited, and the cells the cursor went on for each of
  // its characters (0 for a mark joined to the one before).
  std::u32string line_;
  std::vector<int> cells_;
  CompletionCycle completion_{max_reply};
  // The line as the fields are taken from it.
  std::string reply_;
  std::string_view unread_;
};

}  // namespace linkweft
