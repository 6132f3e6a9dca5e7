// Names as terminals paste a dragged file, and what is no such name.

#include "files/dropped_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace linkweft {
namespace {

TEST(UnquotedDrop, UndoesAShellsQuotingOfOneWord) {
  struct Case {
    const char* reply;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"'/home/me/My Films/film.mkv.001' ", "/home/me/My Films/film.mkv.001"},
      {"'/home/me/My Films/film.mkv.001'", "/home/me/My Films/film.mkv.001"},
      {"/home/me/My\\ Films/film.mkv.001 ", "/home/me/My Films/film.mkv.001"},
      {"\"/home/me/My Films/film.mkv.001\"", "/home/me/My Films/film.mkv.001"},
      {"'it'\\''s here'", "it's here"},
      {"\"say \\\"hi\\\" \\\\ \\n\"", "say \"hi\" \\ \\n"},
      {"caf\xc3\xa9\\ noir.txt", "caf\xc3\xa9 noir.txt"},
      {"plain.txt", std::nullopt},
      {"plain.txt ", std::nullopt},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"two words", std::nullopt},
      {"'a' 'b'", std::nullopt},
      {"trailing\\", std::nullopt},
      {"''", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.reply);
    EXPECT_EQ(unquoted_drop(row.reply), row.name);
  }
}

}  // namespace
}  // namespace linkweft
