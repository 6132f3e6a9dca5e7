/*
 * Feeds terminal bytes to a KeyDecoder and compares the keys taken out with the expected ones.
 * Most inputs sit in one table that is run twice, whole and byte by byte, so that the place where
 * a read splits a sequence cannot change its meaning. Bytes go in through feed, flush_incomplete
 * plays the pause after a key press, and finished keys queue inside the decoder until take runs
 * dry. The tests after the table cover what its rows cannot show: when the decoder waits, what a
 * pause in mid-sequence does, memory use and clear.
 */
#include "host/posix/key_decoder.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace linkweft {

// So that a failing comparison shows the keys.
static void PrintTo(const Keystroke& key, std::ostream* out) {
  *out << "{" << static_cast<int>(key.character) << ", " << static_cast<int>(key.scan_code) << "}";
}

namespace {

using Keys = std::vector<Keystroke>;

// The key expected for a character typed as itself: its byte, with a scan code of 0.
Keystroke typed(char character) { return Keystroke{static_cast<std::uint8_t>(character), 0}; }

Keys typed_text(std::string_view text) {
  Keys keys;
  for (const char character : text) keys.push_back(typed(character));
  return keys;
}

// `left` is a copy, so a chain such as ignored + ignored leaves the shared `ignored` as it was.
Keys operator+(Keys left, const Keys& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// A view, not a copy: the text must outlive the span. The length comes from the string_view, so a
// NUL inside a std::string is passed on, while a plain char pointer stops at its first NUL.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Empties the queue of finished keys; an incomplete sequence stays in the decoder, and a later
// feed can still complete it.
Keys take_all(KeyDecoder& decoder) {
  Keys keys;
  while (const auto key = decoder.take()) keys.push_back(*key);
  return keys;
}

// All of `input` in one feed, then the pause that ends anything incomplete.
Keys decode_whole(std::string_view input) {
  KeyDecoder decoder;
  decoder.feed(bytes_of(input));
  // Without this a lone "\x1b" would still be waiting and give no key.
  decoder.flush_incomplete();
  return take_all(decoder);
}

// The same, one byte per feed, with keys taken as soon as they are ready.
Keys decode_byte_by_byte(std::string_view input) {
  KeyDecoder decoder;
  Keys keys;
  for (const char byte : input) {
    decoder.feed(static_cast<std::uint8_t>(byte));
    // For "a\x1b[Db" the five turns give a, nothing, nothing, left arrow, b: the same list as the
    // whole feed, only gathered in pieces.
    keys = keys + take_all(decoder);
  }
  decoder.flush_incomplete();
  return keys + take_all(decoder);
}

// `input` is a std::string because one row holds a NUL byte, written with the s suffix to keep its
// length of 1.
struct DecodeCase {
  const char* name;
  std::string input;
  Keys expected;
};

// A list of one, so that rows can add it up: "\x1b[1;5D" is six bytes but one key press, hence one
// ignored_key.
const Keys ignored{ignored_key};

// Literals such as "\x1b" "a" are split because a hex escape swallows every hex digit after it:
// "\x1ba" would be one escape, not ESC and a letter.
std::vector<DecodeCase> decode_cases() {
  using namespace std::string_literals;
  // The broken and truncated rows follow one rule: the unfinished part gives one ignored key, and
  // the byte that broke it is read afresh. So "\x1b[1\x7f" gives ignored, then backspace, and
  // "\x1b[1\t" gives ignored twice, as a tab is itself ignored. ESC after ESC does not break
  // anything but forms an alt combination; in "\x1b\x1b\x1b" the first two make one ignored key
  // and the third becomes escape at the pause.
  return {
      // Characters and editing keys.
      {"printable range ends", " ~", typed_text(" ~")},
      {"letters digits punctuation", "aZ09.,\"&", typed_text("aZ09.,\"&")},
      {"delete byte is backspace", "\x7f", {backspace_key}},
      {"ctrl h is backspace", "\x08", {backspace_key}},
      {"carriage return is enter", "\r", {enter_key}},
      {"lone escape after the pause", "\x1b", {escape_key}},
      {"keys in a row", "ab\x7f\r", typed_text("ab") + Keys{backspace_key, enter_key}},
      // Control bytes.
      {"tab", "\t", ignored},
      {"line feed", "\n", ignored},
      {"ctrl c as a byte", "\x03", ignored},
      {"nul", "\0"s, ignored},
      {"ctrl z ctrl backslash as bytes", "\x1a\x1c", ignored + ignored},
      // Left arrow, both cursor key modes.
      {"left arrow normal mode", "\x1b[D", {left_arrow_key}},
      {"left arrow application mode", "\x1bOD", {left_arrow_key}},
      {"left arrow between letters", "a\x1b[Db", typed_text("a") + Keys{left_arrow_key} + typed_text("b")},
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
      // Alt combinations.
      {"alt letter", "\x1b" "a", ignored},
      {"alt letter then letter", "\x1b" "ab", ignored + typed_text("b")},
      {"alt digit", "\x1b" "1", ignored},
      {"alt bracket alone", "\x1b[", ignored},
      {"alt shift o alone", "\x1bO", ignored},
      {"alt backspace", "\x1b\x7f", ignored},
      {"alt enter", "\x1b\r", ignored},
      {"alt tab", "\x1b\t", ignored},
      {"alt escape", "\x1b\x1b", ignored},
      {"alt escape then letter", "\x1b\x1bq", ignored + typed_text("q")},
      {"alt with left arrow", "\x1b\x1b[D", ignored},
      {"alt with application left arrow", "\x1b\x1bOD", ignored},
      {"alt with function key", "\x1b\x1b[15~", ignored},
      {"alt escape escape", "\x1b\x1b\x1b", ignored + Keys{escape_key}},
      {"alt with utf8 letter", "\x1b\xc3\xa9", ignored},
      // UTF-8 characters.
      {"two byte letter", "\xc3\xa9", ignored},
      {"three byte letter", "\xe2\x82\xac", ignored},
      {"four byte letter", "\xf0\x9d\x84\x9e", ignored},
      {"letters around utf8", "a\xc3\xa9" "b", typed_text("a") + ignored + typed_text("b")},
      {"utf8 letters in a row", "\xc3\xa9\xe2\x82\xac", ignored + ignored},
      // Invalid UTF-8.
      {"stray continuation", "\x80", ignored},
      {"stray continuations", "\x80\xbf", ignored + ignored},
      {"overlong leads", "\xc0\xc1", ignored + ignored},
      {"leads beyond unicode", "\xf5\xff", ignored + ignored},
      {"truncated by a letter", "\xc3" "A", ignored + typed_text("A")},
      {"three byte truncated by a letter", "\xe2\x82x", ignored + typed_text("x")},
      {"truncated by escape sequence", "\xe2\x1b[D", ignored + Keys{left_arrow_key}},
      {"truncated at the pause", "\xf0\x9d\x84", ignored},
      // Sequences broken off by a byte that cannot continue them.
      {"sequence broken by tab", "\x1b[1\t", ignored + ignored},
      {"sequence broken by escape", "\x1b[1\x1b[D", ignored + Keys{left_arrow_key}},
      {"sequence broken by delete", "\x1b[1\x7f", ignored + Keys{backspace_key}},
      {"sequence broken by carriage return", "\x1bO\r", ignored + Keys{enter_key}},
      {"sequence broken by utf8", "\x1b[1\xc3\xa9", ignored + ignored},
      {"console prefix broken by enter", "\x1b[[\r", ignored + Keys{enter_key}},
  };
}

TEST(KeyDecoderTest, DecodesEveryKindOfInputWhetherFedWholeOrByteByByte) {
  for (const DecodeCase& c : decode_cases()) {
    // Names the row in a failure message, which would otherwise show just the line inside the
    // loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_whole(c.input), c.expected);
    EXPECT_EQ(decode_byte_by_byte(c.input), c.expected);
  }
}

// Waiting means that the bytes so far could still become a longer key. "\x1b[1;" waits,
// "\x1b[1;5D" is ended by its letter, and "\x80" is over at once, since a continuation byte
// without a lead byte begins nothing.
TEST(KeyDecoderTest, WaitsForMoreExactlyWhileASequenceIsIncomplete) {
  struct Prefix {
    const char* input;
    bool waiting;
  };
  const Prefix prefixes[] = {
      {"", false},           {"a", false},         {"\x1b", true},          {"\x1b[", true},
      {"\x1b[1;", true},     {"\x1b[1;5D", false}, {"\x1bO", true},         {"\x1b[[", true},
      {"\x1b\x1b", true},    {"\x1b\x1b[", true},  {"\x1b" "a", false},     {"\xc3", true},
      {"\xe2\x82", true},    {"\xe2\x82\xac", false}, {"\x80", false},      {"\r", false},
  };
  for (const Prefix& prefix : prefixes) {
    // A std::string prints with its control bytes escaped; a char pointer would add its address.
    SCOPED_TRACE(::testing::PrintToString(std::string(prefix.input)));
    KeyDecoder decoder;
    decoder.feed(bytes_of(prefix.input));
    EXPECT_EQ(decoder.waiting_for_more(), prefix.waiting);
    // One flush must be enough, even for "\x1b\x1b[", where two escapes are open.
    decoder.flush_incomplete();
    EXPECT_FALSE(decoder.waiting_for_more());
  }
}

// The x must not be held back by the unfinished sequence behind it. The D then completes ctrl
// left, so a single ignored key follows, not a D.
TEST(KeyDecoderTest, IncompleteSequenceGivesNoKeyUntilItEnds) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("x\x1b[1;5"));
  EXPECT_EQ(take_all(decoder), typed_text("x"));
  decoder.feed(bytes_of("D"));
  EXPECT_EQ(take_all(decoder), ignored);
}

// The flush turns the waiting ESC into an escape key, so "[D" has nothing left to continue and is
// read as two characters.
TEST(KeyDecoderTest, EscapeThenPauseThenBracketDIsThreeKeys) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  EXPECT_EQ(take_all(decoder), Keys{});
  decoder.flush_incomplete();
  decoder.feed(bytes_of("[D"));
  EXPECT_EQ(take_all(decoder), Keys{escape_key} + typed_text("[D"));
}

// The same three bytes without the flush: the end of a feed does not end a sequence, so they still
// join into one key.
TEST(KeyDecoderTest, EscapeWithBracketDInALaterFeedIsLeftArrow) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  decoder.feed(bytes_of("["));
  decoder.feed(bytes_of("D"));
  EXPECT_EQ(take_all(decoder), Keys{left_arrow_key});
}

// Without the flush between them the two ESC bytes would make one alt escape, which is ignored.
TEST(KeyDecoderTest, EscapesSeparatedByPausesAreEachEscape) {
  KeyDecoder decoder;
  for (int press = 0; press < 2; ++press) {
    decoder.feed(0x1B);
    decoder.flush_incomplete();
  }
  EXPECT_EQ(take_all(decoder), (Keys{escape_key, escape_key}));
}

// The first flush meets a fresh decoder, the second one with two finished keys still queued;
// neither may add a key or lose one.
TEST(KeyDecoderTest, FlushWithNothingIncompleteAddsNoKey) {
  KeyDecoder decoder;
  decoder.flush_incomplete();
  decoder.feed(bytes_of("ab"));
  decoder.flush_incomplete();
  EXPECT_EQ(take_all(decoder), typed_text("ab"));
}

// Both figures are needed: glibc serves large requests by mmap and counts them in hblkhd, outside
// uordblks, so a big buffer would not show in the first alone.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A decoder that stored the parameter bytes would grow by about a megabyte here. The D ends the
// run as one ignored key, not as left arrow, and the z is an ordinary character again.
TEST(KeyDecoderTest, VeryLongParameterRunIsOneKeyAndTakesNoMemory) {
  constexpr std::size_t run_length = 1'000'000;
  KeyDecoder decoder;
  decoder.feed(bytes_of("\x1b["));
  const std::size_t heap_before = heap_in_use();
  for (std::size_t i = 0; i < run_length; ++i) decoder.feed(static_cast<std::uint8_t>(i % 2 == 0 ? '1' : ';'));
  // Read before the EXPECT lines, so that nothing they allocate is counted.
  const std::size_t heap_after = heap_in_use();
  EXPECT_TRUE(decoder.waiting_for_more());
  EXPECT_LE(heap_after, heap_before);
  decoder.feed(bytes_of("Dz"));
  EXPECT_EQ(take_all(decoder), ignored + typed_text("z"));
}

// Had "\x1b[" survived clear, the D would make a left arrow; it must come out as a plain letter.
// The a and b were finished but not yet taken, and go too.
TEST(KeyDecoderTest, ClearDropsQueuedKeysAndTheSequenceInProgress) {
  KeyDecoder decoder;
  decoder.feed(bytes_of("ab\x1b["));
  decoder.clear();
  EXPECT_FALSE(decoder.waiting_for_more());
  EXPECT_EQ(decoder.take(), std::nullopt);
  decoder.feed(bytes_of("D"));
  EXPECT_EQ(take_all(decoder), typed_text("D"));
}

}  // namespace
}  // namespace linkweft
