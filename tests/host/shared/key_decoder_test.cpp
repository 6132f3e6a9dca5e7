#include "host/shared/key_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fatal_error.h"

namespace linkweft {

// So that a failing comparison shows the keys.
static void PrintTo(const Keystroke& key, std::ostream* out) {
  *out << "{" << static_cast<int>(key.character) << ", " << static_cast<int>(key.scan_code) << "}";
}

namespace {

using Keys = std::vector<Keystroke>;

Keystroke typed(char character) { return Keystroke{static_cast<unsigned char>(character), 0}; }

Keys typed_text(std::string_view text) {
  Keys keys;
  for (const char character : text) keys.push_back(typed(character));
  return keys;
}

Keys operator+(Keys left, const Keys& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Keys take_all(KeyDecoder& decoder) {
  Keys keys;
  while (const auto key = decoder.take()) keys.push_back(*key);
  return keys;
}

// All of `input` in one feed, then the pause that ends anything incomplete.
Keys decode_whole(std::string_view input) {
  KeyDecoder decoder;
  decoder.feed(bytes_of(input));
  decoder.flush_incomplete();
  return take_all(decoder);
}

// The same, one byte per feed, with keys taken as soon as they are ready.
Keys decode_byte_by_byte(std::string_view input) {
  KeyDecoder decoder;
  Keys keys;
  for (const char byte : input) {
    decoder.feed(static_cast<std::uint8_t>(byte));
    keys = keys + take_all(decoder);
  }
  decoder.flush_incomplete();
  return keys + take_all(decoder);
}

struct DecodeCase {
  const char* name;
  std::string input;
  Keys expected;
};

const Keys ignored{ignored_key};
const Keys escape{escape_key};
const Keys enter{enter_key};

Keys characters(std::u32string_view text) {
  Keys keys;
  for (const char32_t character : text) keys.push_back(Keystroke{character, 0});
  return keys;
}

std::vector<DecodeCase> decode_cases() {
  using namespace std::string_literals;
  return {
      // Characters and editing keys.
      {"printable range ends", " ~", typed_text(" ~")},
      {"letters digits punctuation", "aZ09.,\"&", typed_text("aZ09.,\"&")},
      {"delete byte is backspace", "\x7f", {backspace_key}},
      {"ctrl h is backspace", "\x08", {backspace_key}},
      {"carriage return is enter", "\r", enter},
      {"lone escape after the pause", "\x1b", escape},
      {"keys in a row", "ab\x7f\r", typed_text("ab") + Keys{backspace_key, enter_key}},
      // Line feeds.
      {"line feed is enter", "\n", enter},
      {"carriage return line feed is one enter", "a\r\nb", typed_text("a") + enter + typed_text("b")},
      {"line feed carriage return is two", "\n\r", enter + enter},
      {"two line feeds are two", "\n\n", enter + enter},
      {"crlf twice", "\r\n\r\n", enter + enter},
      {"cr cr lf is two", "\r\r\n", enter + enter},
      {"line feed after a letter after cr", "\rx\n", enter + typed_text("x") + enter},
      {"cr that breaks a sequence then lf", "\x1b[1\r\n", ignored + enter},
      // Control bytes.
      {"ctrl c is the break key", "\x03", {break_key}},
      {"tab", "\t", {tab_key}},
      {"tab between letters", "a\tb", typed_text("a") + Keys{tab_key} + typed_text("b")},
      {"nul", "\0"s, ignored},
      {"ctrl z ctrl backslash as bytes", "\x1a\x1c", ignored + ignored},
      // Left arrow, both cursor key modes.
      {"left arrow normal mode", "\x1b[D", {left_arrow_key}},
      {"left arrow application mode", "\x1bOD", {left_arrow_key}},
      {"left arrow between letters", "a\x1b[Db", typed_text("a") + Keys{left_arrow_key} + typed_text("b")},
      // Keypad Enter in application mode.
      {"keypad enter application mode", "\x1bOM", enter},
      {"shifted keypad enter", "\x1bO2M", ignored},
      {"csi m is no enter", "\x1b[M", ignored},
      // Shift+Tab, which the terminal sends as back tab.
      {"shift tab", "\x1b[Z", {back_tab_key}},
      {"shift tab twice", "\x1b[Z\x1b[Z", Keys{back_tab_key, back_tab_key}},
      {"back tab with a count is no shift tab", "\x1b[2Z", ignored},
      {"ss3 z is no shift tab", "\x1bOZ", ignored},
      // Other cursor keys, with and without modifiers.
      {"up down right", "\x1b[A\x1b[B\x1b[C", ignored + ignored + ignored},
      {"application up down right", "\x1bOA\x1bOB\x1bOC", ignored + ignored + ignored},
      {"ctrl left", "\x1b[1;5D", ignored},
      {"shift left", "\x1b[1;2D", ignored},
      {"alt left", "\x1b[1;3D", ignored},
      {"ctrl left application mode with parameter", "\x1bO5D", ignored},
      {"home end csi", "\x1b[H\x1b[F", ignored + ignored},
      {"home end ss3", "\x1bOH\x1bOF", ignored + ignored},
      // Function and editing keys.
      {"f1 to f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", ignored + ignored + ignored + ignored},
      {"ctrl f1 csi with modifier", "\x1b[1;5P", ignored},
      {"f1 old style tilde", "\x1b[11~", ignored},
      {"f5 and f12", "\x1b[15~\x1b[24~", ignored + ignored},
      {"shift f5", "\x1b[15;2~", ignored},
      {"insert delete", "\x1b[2~\x1b[3~", ignored + ignored},
      {"ctrl delete", "\x1b[3;5~", ignored},
      {"page up page down", "\x1b[5~\x1b[6~", ignored + ignored},
      {"home end tilde", "\x1b[1~\x1b[4~", ignored + ignored},
      {"console f1 and f5", "\x1b[[A\x1b[[E", ignored + ignored},
      {"console f1 then letter", "\x1b[[Ax", ignored + typed_text("x")},
      {"private parameter", "\x1b[?1;2c", ignored},
      {"intermediate byte", "\x1b[2 q", ignored},
      {"sequence then letter", "\x1b[3~x", ignored + typed_text("x")},
      {"bracketed paste around a name", "\x1b[200~a.txt\x1b[201~", ignored + typed_text("a.txt") + ignored},
      // Esc followed by anything that begins no sequence: never merged.
      {"escape then letter",
       "\x1b"
       "a",
       escape + typed_text("a")},
      {"escape in the middle of typing",
       "abc\x1b"
       "def\r",
       typed_text("abc") + escape + typed_text("def") + enter},
      {"escape then digit",
       "\x1b"
       "1",
       escape + typed_text("1")},
      {"escape then backspace", "\x1b\x7f", escape + Keys{backspace_key}},
      {"escape then enter", "\x1b\r", escape + enter},
      {"escape then line feed", "\x1b\n", escape + enter},
      {"escape then tab", "\x1b\t", escape + Keys{tab_key}},
      {"escape then ctrl c", "\x1b\x03", escape + Keys{break_key}},
      {"escape escape", "\x1b\x1b", escape + escape},
      {"escape escape then letter", "\x1b\x1bq", escape + escape + typed_text("q")},
      {"escape then left arrow", "\x1b\x1b[D", escape + Keys{left_arrow_key}},
      {"escape then application left arrow", "\x1b\x1bOD", escape + Keys{left_arrow_key}},
      {"escape then function key", "\x1b\x1b[15~", escape + ignored},
      {"three escapes", "\x1b\x1b\x1b", escape + escape + escape},
      {"escape then utf8 letter", "\x1b\xc3\xa9", escape + characters(U"\u00E9")},
      // Esc and the first byte of a sequence that goes no further.
      {"escape bracket at the pause", "\x1b[", escape + typed_text("[")},
      {"escape capital o at the pause", "\x1bO", escape + typed_text("O")},
      {"escape bracket then enter", "\x1b[\r", escape + typed_text("[") + enter},
      {"escape o then utf8", "\x1bO\xc3\xa9", escape + typed_text("O") + characters(U"\u00E9")},
      {"escape bracket then escape", "\x1b[\x1b", escape + typed_text("[") + escape},
      // UTF-8 characters, each the character it encodes, whatever set it is in.
      {"e acute", "\xc3\xa9", characters(U"\u00E9")},
      {"cafe", "caf\xc3\xa9", typed_text("caf") + characters(U"\u00E9")},
      {"micro sign and greek mu", "\xc2\xb5\xce\xbc", characters(U"\u00B5\u03BC")},
      {"pound sign and no-break space", "\xc2\xa3\xc2\xa0", characters(U"\u00A3\u00A0")},
      {"three byte box drawing", "\xe2\x95\x94", characters(U"\u2554")},
      {"euro sign", "\xe2\x82\xac", characters(U"\u20AC")},
      {"cyrillic", "\xd0\x96\xd1\x8f", characters(U"\u0416\u044F")},
      {"hebrew", "\xd7\xa9", characters(U"\u05E9")},
      {"japanese", "\xe6\x97\xa5\xe6\x9c\xac", characters(U"\u65E5\u672C")},
      {"combining acute after a letter", "e\xcc\x81", typed_text("e") + characters(U"\u0301")},
      {"four byte letter", "\xf0\x9d\x84\x9e", characters(U"\U0001D11E")},
      {"emoji", "\xf0\x9f\x98\x80", characters(U"\U0001F600")},
      {"control picture smiling face", "\xe2\x98\xba", characters(U"\u263A")},
      {"last character before u+110000", "\xf4\x8f\xbf\xbf", characters(U"\U0010FFFF")},
      {"letters around utf8",
       "a\xc3\xa9"
       "b",
       typed_text("a") + characters(U"\u00E9") + typed_text("b")},
      {"c1 controls", "\xc2\x80\xc2\x85\xc2\x9f", ignored + ignored + ignored},
      // Invalid UTF-8.
      {"stray continuation", "\x80", ignored},
      {"stray continuations", "\x80\xbf", ignored + ignored},
      {"overlong leads", "\xc0\xc1", ignored + ignored},
      {"overlong two byte slash", "\xc0\xaf", ignored + ignored},
      {"overlong three byte", "\xe0\x80\xaf", ignored + ignored + ignored},
      {"overlong four byte", "\xf0\x80\x80\xaf", ignored + ignored + ignored + ignored},
      {"surrogate", "\xed\xa0\x80", ignored + ignored + ignored},
      {"beyond u+10ffff", "\xf4\x90\x80\x80", ignored + ignored + ignored + ignored},
      {"leads beyond unicode", "\xf5\xff", ignored + ignored},
      {"truncated by a letter",
       "\xc3"
       "A",
       ignored + typed_text("A")},
      {"three byte truncated by a letter", "\xe2\x82x", ignored + typed_text("x")},
      {"truncated by escape sequence", "\xe2\x1b[D", ignored + Keys{left_arrow_key}},
      {"truncated by a new lead", "\xe2\x82\xc3\xa9", ignored + characters(U"\u00E9")},
      {"truncated at the pause", "\xf0\x9d\x84", ignored},
      {"latin 1 e acute", "caf\xe9\r", typed_text("caf") + ignored + enter},
      // Sequences broken off by a byte that cannot continue them.
      {"sequence broken by tab", "\x1b[1\t", ignored + Keys{tab_key}},
      {"sequence broken by escape", "\x1b[1\x1b[D", ignored + Keys{left_arrow_key}},
      {"sequence broken by delete", "\x1b[1\x7f", ignored + Keys{backspace_key}},
      {"sequence broken by carriage return", "\x1bO1\r", ignored + enter},
      {"sequence broken by utf8", "\x1b[1\xc3\xa9", ignored + characters(U"\u00E9")},
      {"sequence broken at the pause", "\x1b[1;", ignored},
      {"console prefix broken by enter", "\x1b[[\r", ignored + enter},
  };
}

TEST(KeyDecoderTest, DecodesEveryKindOfInputWhetherFedWholeOrByteByByte) {
  for (const DecodeCase& c : decode_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_whole(c.input), c.expected);
    EXPECT_EQ(decode_byte_by_byte(c.input), c.expected);
  }
}

TEST(KeyDecoderTest, WaitsForMoreExactlyWhileASequenceIsIncomplete) {
  struct Prefix {
    const char* input;
    bool waiting;
  };
  const Prefix prefixes[] = {
      {"", false},
      {"a", false},
      {"\x1b", true},
      {"\x1b[", true},
      {"\x1b[1;", true},
      {"\x1b[1;5D", false},
      {"\x1bO", true},
      {"\x1b[[", true},
      {"\x1b\x1b", true},
      {"\x1b\x1b[", true},
      {"\x1b"
       "a",
       false},
      {"\xc3", true},
      {"\xe2\x82", true},
      {"\xe2\x82\xac", false},
      {"\x80", false},
      {"\r", true},
      {"\r\n", false},
      {"\n", false},
  };
  for (const Prefix& prefix : prefixes) {
    SCOPED_TRACE(::testing::PrintToString(std::string(prefix.input)));
    KeyDecoder decoder;
    decoder.feed(bytes_of(prefix.input));
    EXPECT_EQ(decoder.waiting_for_more(), prefix.waiting);
    decoder.flush_incomplete();
    EXPECT_FALSE(decoder.waiting_for_more());
  }
}

// A CR and a LF are one Enter in one burst, however the bytes were split
// across feeds; a LF after the pause that ends the burst is an Enter of its
// own (Ctrl+J typed later).
TEST(KeyDecoderTest, LineFeedJoinsTheCarriageReturnOnlyInTheSameBurst) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("a\r"));
  decoder.feed(bytes_of("\n"));
  EXPECT_EQ(take_all(decoder), typed_text("a") + enter);
  decoder.feed(bytes_of("\r"));
  decoder.flush_incomplete();
  decoder.feed(bytes_of("\n"));
  EXPECT_EQ(take_all(decoder), enter + enter);
}

// The end of a script: what is incomplete ends as at a pause, and a last
// line without its line end still gets one Enter, exactly one.
TEST(KeyDecoderTest, EndOfInputClosesALastLineWithoutItsLineEnd) {
  struct Case {
    const char* name;
    std::string input;
    Keys expected;
  };
  const Case cases[] = {
      {"nothing at all", "", {}},
      {"a line end last", "out\n", typed_text("out") + enter},
      {"a crlf last", "out\r\n", typed_text("out") + enter},
      {"a cr last", "out\r", typed_text("out") + enter},
      {"a last line without a line end", "out\nhalf", typed_text("out") + enter + typed_text("half") + enter},
      {"only a last line", "x", typed_text("x") + enter},
      {"an escape last", "ab\x1b", typed_text("ab") + escape + enter},
      {"a utf8 character cut short", "a\xc3", typed_text("a") + ignored + enter},
      {"an ignored byte alone", "a\n\x1a", typed_text("a") + enter + ignored + enter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.feed(bytes_of(c.input));
    decoder.end_of_input();
    decoder.end_of_input();
    EXPECT_EQ(take_all(decoder), c.expected);
    EXPECT_FALSE(decoder.waiting_for_more());
  }
}

TEST(KeyDecoderTest, IncompleteSequenceGivesNoKeyUntilItEnds) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("x\x1b[1;5"));
  EXPECT_EQ(take_all(decoder), typed_text("x"));
  decoder.feed(bytes_of("D"));
  EXPECT_EQ(take_all(decoder), ignored);
}

TEST(KeyDecoderTest, EscapeThenPauseThenBracketDIsThreeKeys) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  EXPECT_EQ(take_all(decoder), Keys{});
  decoder.flush_incomplete();
  decoder.feed(bytes_of("[D"));
  EXPECT_EQ(take_all(decoder), Keys{escape_key} + typed_text("[D"));
}

TEST(KeyDecoderTest, EscapeWithBracketDInALaterFeedIsLeftArrow) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  decoder.feed(bytes_of("["));
  decoder.feed(bytes_of("D"));
  EXPECT_EQ(take_all(decoder), Keys{left_arrow_key});
}

TEST(KeyDecoderTest, EscapesSeparatedByPausesAreEachEscape) {
  KeyDecoder decoder;
  for (int press = 0; press < 2; ++press) {
    decoder.feed(0x1B);
    decoder.flush_incomplete();
  }
  EXPECT_EQ(take_all(decoder), (Keys{escape_key, escape_key}));
}

TEST(KeyDecoderTest, FlushWithNothingIncompleteAddsNoKey) {
  KeyDecoder decoder;
  decoder.flush_incomplete();
  decoder.feed(bytes_of("ab"));
  decoder.flush_incomplete();
  EXPECT_EQ(take_all(decoder), typed_text("ab"));
}

}  // namespace
}  // namespace linkweft

// Every allocation of this test program is counted, so that a test can tell
// that a stretch of work asked for no memory.
namespace {
std::atomic<std::size_t> allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* const block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Out of line, so that no caller sees new's block reach free.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace linkweft {
namespace {

TEST(KeyDecoderTest, VeryLongParameterRunIsOneKeyAndTakesNoMemory) {
  constexpr std::size_t run_length = 1'000'000;
  KeyDecoder decoder;
  decoder.feed(bytes_of("\x1b["));
  const std::size_t allocations_before = allocations;
  for (std::size_t i = 0; i < run_length; ++i) decoder.feed(static_cast<std::uint8_t>(i % 2 == 0 ? '1' : ';'));
  const std::size_t allocations_after = allocations;
  EXPECT_TRUE(decoder.waiting_for_more());
  EXPECT_EQ(allocations_after, allocations_before);
  decoder.feed(bytes_of("Dz"));
  EXPECT_EQ(take_all(decoder), ignored + typed_text("z"));
}

TEST(KeyDecoderTest, ClearDropsQueuedKeysAndTheSequenceInProgress) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("ab\x1b["));
  decoder.clear();
  EXPECT_FALSE(decoder.waiting_for_more());
  EXPECT_EQ(decoder.take(), std::nullopt);
  decoder.feed(bytes_of("D"));
  EXPECT_EQ(take_all(decoder), typed_text("D"));
}

// From a script, a line that holds bytes that are no UTF-8 gives its keys
// but none for those bytes, and its Enter ends the run naming the line;
// the lines before it are keys as always.
TEST(KeyDecoderScript, ALineOfBytesThatAreNoTextEndsTheRunAtItsEnter) {
  struct Case {
    const char* what;
    std::string second_line;
    Keys keys_of_it;
  };
  const Case cases[] = {
      {"latin 1 e acute", "caf\xe9.txt\n", typed_text("caf.txt")},
      {"a stray continuation",
       "a\x80"
       "b\r\n",
       typed_text("ab")},
      {"an overlong slash", "\xc0\xafx\n", typed_text("x")},
      {"a surrogate", "\xed\xa0\x80z\n", typed_text("z")},
      {"a character cut by the line end", "ab\xe2\x82\n", typed_text("ab")},
      {"cut by the end of the input", "ab\xe2\x82", typed_text("ab")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool byte_by_byte : {false, true}) {
      KeyDecoder decoder(KeyDecoder::Input::script);
      const std::string input = "out\r\n" + c.second_line;
      Keys keys;
      if (byte_by_byte) {
        for (const char byte : input) decoder.feed(static_cast<std::uint8_t>(byte));
      } else {
        decoder.feed(input);
      }
      decoder.end_of_input();
      for (std::size_t taken = 0; taken < 4 + c.keys_of_it.size(); ++taken) keys.push_back(*decoder.take());
      EXPECT_EQ(keys, typed_text("out") + Keys{enter_key} + c.keys_of_it);
      try {
        decoder.take();
        ADD_FAILURE() << "the line's Enter was taken";
      } catch (const FatalError& failure) {
        EXPECT_EQ(failure.error_number, error::bad_file_name);
        EXPECT_EQ(failure.subject, "line 2 of standard input");
        EXPECT_EQ(failure.words, "holds bytes that are not text");
      }
    }
  }
}

// A NUL is never text: a script of UTF-16 without its mark is refused at
// its first line, saying the mark is what it lacks, even when a byte that
// is no UTF-8 comes first in the line.
TEST(KeyDecoderScript, ALineWithANulSaysUtf16NeedsItsMark) {
  for (const std::string_view input : {std::string_view("o\0u\0t\0\n\0", 8), std::string_view("\0o\0u\0t\0\n", 8),
                                       std::string_view("\xff\xfe\0\n", 4)}) {
    KeyDecoder decoder(KeyDecoder::Input::script);
    decoder.feed(input);
    decoder.end_of_input();
    try {
      while (decoder.take()) {
      }
      ADD_FAILURE() << "the line's Enter was taken";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.subject, "line 1 of standard input");
      EXPECT_EQ(failure.words, "holds NUL bytes, as UTF-16 does without its byte order mark");
    }
  }
}

TEST(KeyDecoderScript, TextBeyondAsciiAndControlsAreKeysAsFromAKeyboard) {
  KeyDecoder decoder(KeyDecoder::Input::script);
  decoder.feed(std::string_view("\xc3\xa9\x01\x1b[D\n"));
  decoder.end_of_input();
  const Keys expected = characters(U"\u00E9") + Keys{ignored_key, left_arrow_key, enter_key};
  EXPECT_EQ(take_all(decoder), expected);
}

}  // namespace
}  // namespace linkweft
