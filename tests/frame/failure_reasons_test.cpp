// Why a call failed, in the one table every host's line is made from.

#include "frame/failure_reasons.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "frame/fatal_error.h"
#include "frame/utf8.h"

namespace linkweft {
namespace {

// No two causes read alike, and none falls to the words of failing at all.
TEST(ReasonWords, EachCauseHasWordsOfItsOwn) {
  std::set<std::string> seen;
  for (int value = static_cast<int>(Reason::not_found); value <= static_cast<int>(Reason::unmarked_utf16); ++value) {
    const Reason reason = static_cast<Reason>(value);
    const std::string words(reason_words(reason));
    SCOPED_TRACE(words);
    EXPECT_TRUE(seen.insert(words).second) << "said of another cause too";
    if (reason != Reason::other) {
      EXPECT_NE(words, reason_words(Reason::other));
    }
  }
}

TEST(ReasonOfNumber, SaysWhatANumberStandsForWithoutACall) {
  const std::pair<int, Reason> cases[] = {
      {error::file_not_found, Reason::not_found},
      {error::path_not_found, Reason::not_found},
      {error::access_denied, Reason::permission_denied},
      {error::disk_full, Reason::no_space},
      {error::write_protected, Reason::read_only},
      {error::media_error, Reason::input_output},
      {error::overflow, Reason::overflow},
      {error::no_string_space, Reason::out_of_memory},
      {error::other_failure, Reason::other},
      {27, Reason::other},
  };
  for (const auto& [number, reason] : cases) EXPECT_EQ(reason_of_number(number), reason) << number;
}

TEST(TextFault, SaysWhatKeepsAReplyFromHoldingIt) {
  const std::pair<std::string, Reason> cases[] = {
      {"film.mkv.001", Reason::none},
      {"\xce\xb1\xce\xb2.bin", Reason::none},
      {"x.\xff", Reason::not_text},
      {"x.\xb0", Reason::not_text},
      {"a\nb", Reason::control_character},
      {"x.\x1b[2J", Reason::control_character},
      {"x\xc2\x85", Reason::control_character},
  };
  for (const auto& [text, reason] : cases) EXPECT_EQ(text_fault(text), reason) << text;
}

}  // namespace
}  // namespace linkweft
