// The transcript of the writer's strokes, driven through the real screen
// writer and line reader, on both kinds of paper.

#include "host/shared/transcript.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "console/line_reader.h"
#include "console/screen_writer.h"
#include "frame/pending_break.h"
#include "support/scripted_host.h"
#include "support/unicode_text.h"

namespace linkweft {
namespace {

using Paper = Transcript::Paper;
using testing::ScriptedKeys;

// A display with no screen: everything the strokes print, in order.
class TranscriptRecorder : public Display {
 public:
  explicit TranscriptRecorder(Paper paper, std::string_view file_line_end = "\n") : transcript_(paper, file_line_end) {}

  int columns() const override { return 80; }
  void present(const Grid&, const CursorState&) override {}
  void ring_bell() override {}
  void follow(Stroke stroke, char32_t character, const Grid& grid, const CursorState& cursor) override {
    printed += transcript_.follow(stroke, character, grid, cursor);
  }
  // Adds what the transcript still holds back, such as a reply cut short on file, and the end of
  // an open line. A line already ended gets no second end.
  void finish() { printed += transcript_.finish(); }

  std::string printed;

 private:
  Transcript transcript_;
};

// A screen and keyboard whose writing goes to paper.
struct Teletype {
  explicit Teletype(Paper paper) : display(paper), screen(display), reader(screen, keys) {
    // The pending break lies outside this object, so it is cleared here and in the destructor;
    // otherwise a break from one test could reach the next.
    clear_pending_break();
    screen.initialise();
    screen.set_colour(10, 0, std::nullopt);
    screen.clear_screen();
  }
  ~Teletype() { clear_pending_break(); }

  // What the paper shows after `replies` were typed at `prompt`, one
  // read_reply each, and the end.
  std::string asked(const std::string& prompt, const std::vector<std::string>& replies) {
    for (const std::string& keys_typed : replies) {
      // The whole reply and its Enter are queued before read_reply runs, because a reader that
      // finds no more keys takes a break.
      for (const char32_t key : testing::characters_of(keys_typed)) keys.press(keystroke(key));
      keys.enter();
      reader.read_reply(prompt);
    }
    display.finish();
    return display.printed;
  }

  // Written as they stand in a reply: '<' Backspace, '[' Left arrow, '~' Esc.
  static Keystroke keystroke(char32_t key) {
    switch (key) {
      case U'<': return backspace_key;
      case U'[': return left_arrow_key;
      case U'~': return escape_key;
      default: return Keystroke{key, 0};
    }
  }

  // Members are built in this order, not that of the initialiser list: reader is given screen and
  // keys, so both must come before it.
  TranscriptRecorder display;
  ScreenWriter screen;
  ScriptedKeys keys;
  LineReader reader;
};

std::string line_end(Paper paper) { return paper == Paper::file ? "\n" : "\r\n"; }
const std::string erasure = "\b \b";
// 42 + 38 columns fill a row of 80 exactly, and 42 + 37 leave one cell free, so the cases can stop
// at the edge or just before it.
const std::string p42(42, 'p');
const std::string p80(80, 'P');
const std::string q37(37, 'q');
const std::string q38(38, 'q');

struct ReplyCase {
  const char* name;
  std::string prompt;
  std::vector<std::string> replies;
  // What each paper shows; "|" stands for a line end.
  std::string on_file;
  // The terminal has printed each stroke by the time a character is erased, so erasures stay
  // visible here; a file gets just the finished reply.
  std::string on_dumb_terminal;
};

// A '|' cannot stand for itself in a pattern, since each one becomes a line end.
std::string with_line_ends(const std::string& pattern, Paper paper) {
  std::string out;
  for (const char c : pattern) out += c == '|' ? line_end(paper) : std::string(1, c);
  return out;
}

// In ErasingBackOverAPrintedLineBreak, 42 + 38 characters fill the row and one more q starts the
// next. On a dumb terminal the first Backspace takes that q off; the second must reach the row
// above, which paper cannot do, so the 79 remaining characters are printed afresh, with a space
// and a step back for the blanked cell 80. The z fills that cell, giving one line end for the full
// row and one for Enter. A wide character needs two columns: with only column 80 left, it leaves a
// blank there and moves to the next row.
const ReplyCase reply_cases[] = {
    {"PlainReply", "name?", {"abc"}, "name?abc|", "name?abc|"},
    {"ErasedAndRetyped", "name?", {"abx<c"}, "name?abc|", "name?abx" + erasure + "c|"},
    {"LeftArrowErasesToo", "name?", {"ab[c"}, "name?ac|", "name?ab" + erasure + "c|"},
    {"EscErasesTheWholeReply", "name?", {"ab~d"}, "name?d|", "name?ab" + erasure + erasure + "d|"},
    {"ErasingAnEmptyReplyDoesNothing", "name?", {"<[~x"}, "name?x|", "name?x|"},
    {"EmptyReply", "name?", {""}, "name?|", "name?|"},
    {"FullRowPromptPutsTheReplyOnTheNextLine", p80, {"x"}, p80 + "|x|", p80 + "|x|"},
    {"EmptyReplyToAFullRowPromptLeavesAnEmptyLine", p80, {""}, p80 + "||", p80 + "||"},
    {"ReplyWrapsWhereTheRowEnds", p42, {q38 + "qq"}, p42 + q38 + "|qq|", p42 + q38 + "|qq|"},
    {"ReplyFillingTheRowLeavesAnEmptyLine", p42, {q38}, p42 + q38 + "||", p42 + q38 + "||"},
    {"ErasingTheLastCellOfAFullRow", p42, {q38 + "<"}, p42 + q37 + "|", p42 + q38 + erasure + "|"},
    // Back over a line break already printed: the row again, as it stands.
    {"ErasingBackOverAPrintedLineBreak",
     p42,
     {q38 + "q<<z"},
     p42 + q37 + "z||",
     p42 + q38 + "|q" + erasure + p42 + q37 + " \bz||"},
    {"TwoReplies", "?", {"a", "bc<"}, "?a|?b|", "?a|?bc" + erasure + "|"},
    // A file gets every character as typed; a dumb terminal each as a
    // display draws it.
    {"CharactersBeyondAscii",
     "?",
     {"price\u20AC.txt \u0395\u03BB \u0416"},
     "?price\u20AC.txt \u0395\u03BB \u0416|",
     "?price\u20AC.txt \u0395\u03BB \u0416|"},
    // A mark taken off a dumb terminal's letter prints the letter again.
    {"WideAndCombiningCharacters",
     "?",
     {"\u65E5\U0001F600e\u0301<x"},
     "?\u65E5\U0001F600ex|",
     "?\u65E5\U0001F600e\u0301\bex|"},
    {"AWideCharacterErasedOverBothColumns", "?", {"a\u4E2D<b"}, "?ab|", "?a\u4E2D\b\b  \b\bb|"},
    {"AWideCharacterTheRowsEndCannotHold", p42, {q37 + "\u4E2Dz"}, p42 + q37 + " |\u4E2Dz|", p42 + q37 + " |\u4E2Dz|"},
    {"NothingUndrawnReachesADumbTerminal", "?", {"\uE000\u0378"}, "?\uE000\u0378|", "?\u25A0\u25A0|"},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of its raw
// bytes.
void PrintTo(const ReplyCase& reply, std::ostream* out) { *out << reply.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, Replies, ::testing::ValuesIn(reply_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(Replies, PrintAsATeletypeWould) {
  const ReplyCase& reply = GetParam();
  for (const Paper paper : {Paper::file, Paper::dumb_terminal}) {
    SCOPED_TRACE(paper == Paper::file ? "file" : "dumb terminal");
    Teletype teletype(paper);
    const std::string& expected = paper == Paper::file ? reply.on_file : reply.on_dumb_terminal;
    EXPECT_EQ(teletype.asked(reply.prompt, reply.replies), with_line_ends(expected, paper));
  }
}

// Writing outside replies, straight through the screen writer.
struct WritingCase {
  const char* name;
  std::function<void(ScreenWriter&)> write;
  std::string printed;  // "|" stands for a line end
};

// An item longer than a row starts a fresh one even from column one: 81 characters give an empty
// line, then 80 and 1. In AJumpReprintsTheRowUpToTheCursor the jump after "ab" skips a cell, so a
// new line repeats "ab", adds a space for that cell, and goes on with c.
const WritingCase writing_cases[] = {
    {"ItemsAndNewLines",
     [](ScreenWriter& s) {
       s.print_item("one");
       s.new_line();
       s.new_line();
       s.print_item("two");
     },
     "one||two|"},
    {"AnItemThatDoesNotFitStartsAFreshRow",
     [](ScreenWriter& s) {
       // 50 + 40 columns exceed 80, so the second item moves to a fresh row whole instead of being
       // split.
       s.print_item(std::string(50, 'a'));
       s.print_item(std::string(40, 'b'));
     },
     std::string(50, 'a') + "|" + std::string(40, 'b') + "|"},
    {"ALongItemFromColumnOneLeavesAnEmptyLine", [](ScreenWriter& s) { s.print_item(std::string(81, 'c')); },
     "|" + std::string(80, 'c') + "|c|"},
    {"AFullRowBreaksOnlyWhenMoreFollows",
     [](ScreenWriter& s) {
       // The row is full, but its line end waits until something follows; new_line() then brings
       // out that one and its own, hence an empty line.
       s.write_text(std::string(80, 'd'));
       s.new_line();
     },
     std::string(80, 'd') + "||"},
    {"ClearingStartsAFreshLine",
     [](ScreenWriter& s) {
       s.write_text("abc");
       s.clear_screen();
       s.write_text("d");
     },
     "abc|d|"},
    {"ClearingAtTheStartOfALinePrintsNothing",
     [](ScreenWriter& s) {
       s.write_text("abc");
       s.new_line();
       // The new line has already ended the row, so clearing adds no second line end.
       s.clear_screen();
       s.write_text("d");
     },
     "abc|d|"},
    {"AJumpReprintsTheRowUpToTheCursor", [](ScreenWriter& s) { s.write_text(std::string("ab\x1c") + "c"); },
     "ab|ab c|"},
    {"TheErrorLineIsOnePlainLine",
     [](ScreenWriter& s) {
       s.write_text("1E+39");
       s.new_line();
       s.set_attribute(0x07);
       s.new_line();
       s.write_text("Error 6  at pgm-ctr: 283 ");
     },
     "1E+39||Error 6  at pgm-ctr: 283 |"},
    {"StoredBytesPrintAsTheirGlyphs", [](ScreenWriter& s) { s.write_text("\x84\x01"); }, "\u00E4\u263A|"},
    {"BackFromTheTopLeftCornerPrintsNothing", [](ScreenWriter& s) { s.write_text("\x1dx"); }, "x|"},
    {"NothingWrittenNothingPrinted", [](ScreenWriter&) {}, ""},
};

void PrintTo(const WritingCase& writing, std::ostream* out) { *out << writing.name; }

class Writing : public ::testing::TestWithParam<WritingCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, Writing, ::testing::ValuesIn(writing_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(Writing, PrintsTheTextsAndTheirLineBreaks) {
  for (const Paper paper : {Paper::file, Paper::dumb_terminal}) {
    SCOPED_TRACE(paper == Paper::file ? "file" : "dumb terminal");
    Teletype teletype(paper);
    GetParam().write(teletype.screen);
    teletype.display.finish();
    EXPECT_EQ(teletype.display.printed, with_line_ends(GetParam().printed, paper));
  }
}

TEST(TranscriptEnd, AReplyCutShortByABreakStandsAsTyped) {
  for (const Paper paper : {Paper::file, Paper::dumb_terminal}) {
    SCOPED_TRACE(paper == Paper::file ? "file" : "dumb terminal");
    Teletype teletype(paper);
    teletype.keys.type("abx").press(backspace_key);  // then the keys end: a break
    EXPECT_THROW(teletype.reader.read_reply("name?"), BreakTaken);
    // The exception leaves the reply unfinished, so the file still lacks it here; finish() then
    // writes "ab", the text as it stood after the Backspace. The terminal already has the strokes.
    teletype.display.finish();
    const std::string typed = paper == Paper::file ? "ab" : "abx" + erasure;
    EXPECT_EQ(teletype.display.printed, "name?" + typed + line_end(paper));
  }
}

// The Windows host's files end their lines in CR LF; a dumb terminal's
// lines always end so.
TEST(TranscriptPaper, AFileTakesTheLineEndItIsGiven) {
  for (const Paper paper : {Paper::file, Paper::dumb_terminal}) {
    TranscriptRecorder display(paper, "\r\n");
    ScreenWriter screen(display);
    screen.initialise();
    screen.print_item("one");
    screen.new_line();
    // 80 characters fill the row, so y wraps; that line break must use the given end too, not only
    // the one from new_line().
    screen.write_text(std::string(80, 'x') + "y");
    display.finish();
    EXPECT_EQ(display.printed, "one\r\n" + std::string(80, 'x') + "\r\ny\r\n");
  }
}

TEST(TranscriptPaper, AFileGetsNothingWhileAReplyIsTyped) {
  Teletype teletype(Paper::file);
  teletype.screen.write_text("name?");
  // From here the writing counts as typing a reply, which the file holds back; "name?", written
  // before, has gone out already.
  teletype.screen.show_cursor();
  teletype.screen.write_text("ab\x1d \x1d");
  // finish() has not been called, so even the a that was not erased is still missing.
  EXPECT_EQ(teletype.display.printed, "name?");
}

}  // namespace
}  // namespace linkweft
