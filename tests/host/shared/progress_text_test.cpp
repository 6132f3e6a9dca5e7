#include "host/shared/progress_text.h"

#include <gtest/gtest.h>

#include <string>

namespace linkweft {
namespace {

TEST(ProgressText, TellsTheNameTheBytesThePartAndTheRate) {
  struct TextCase {
    std::uint64_t copied, total;
    double seconds;
    const char* text;
  };
  // The percentage is rounded down, so 999 of 1000 gives 99%, and a total of zero counts as
  // complete. The rate needs seconds above zero: 5000000000 bytes in 2.0 seconds make 2500.0 MB/s.
  constexpr TextCase text_table[] = {
      {0, 1000, 0, "x.3: copied 0 of 1000 bytes  0%"},
      {500, 1000, 0, "x.3: copied 500 of 1000 bytes  50%"},
      {999, 1000, 0, "x.3: copied 999 of 1000 bytes  99%"},
      {0, 0, 0, "x.3: copied 0 of 0 bytes  100%"},
      {5'000'000'000, 10'000'000'000, 2.0, "x.3: copied 5000000000 of 10000000000 bytes  50%  2500.0 MB/s"},
      {12'500'000, 25'000'000, 1.0, "x.3: copied 12500000 of 25000000 bytes  50%  12.5 MB/s"},
  };
  for (const TextCase& row : text_table) {
    EXPECT_EQ(progress_text("x.3", row.copied, row.total, row.seconds), row.text);
  }
}

// Where room is short, the rate goes first, then the words, then the start
// of the name; the percentage is cut last. Room counts characters.
TEST(ProgressText, TakesTheLongestWordingThatFits) {
  struct RoomCase {
    std::size_t room;
    const char* text;
  };
  // The rate can come back as room shrinks: at 53 the full words need 54 even without it, but the
  // short wording with it needs 50. At 27 a lone ellipsis and colon would fit, yet the name is
  // dropped.
  constexpr RoomCase room_table[] = {
      {75, "film.mkv.047: copied 123456789 of 5368709120 bytes  2%  493.8 MB/s"},
      {66, "film.mkv.047: copied 123456789 of 5368709120 bytes  2%  493.8 MB/s"},
      {65, "film.mkv.047: copied 123456789 of 5368709120 bytes  2%"},
      {54, "film.mkv.047: copied 123456789 of 5368709120 bytes  2%"},
      {53, "film.mkv.047: 123456789/5368709120  2%  493.8 MB/s"},
      {50, "film.mkv.047: 123456789/5368709120  2%  493.8 MB/s"},
      {49, "film.mkv.047: 123456789/5368709120  2%"},
      {38, "film.mkv.047: 123456789/5368709120  2%"},
      {37, "\u2026lm.mkv.047: 123456789/5368709120  2%"},
      {30, "\u2026047: 123456789/5368709120  2%"},
      {28, "\u20267: 123456789/5368709120  2%"},
      {27, "123456789/5368709120  2%"},
      {24, "123456789/5368709120  2%"},
      {23, "2%"},
      {1, "2"},
      {0, ""},
  };
  for (const RoomCase& row : room_table) {
    const std::string text = progress_text("film.mkv.047", 123'456'789, 5'368'709'120, 0.25, row.room);
    EXPECT_EQ(text, row.text) << "room " << row.room;
  }
}

// Neither a line nor a title can take a control: a name from a directory
// may hold any byte.
TEST(ProgressText, ShowsWhatIsNoCharacterOfTheNameAsTheReplacement) {
  struct NameCase {
    const char* name;
    const char* shown;
  };
  // A cut-off sequence gives one replacement for each byte, but the complete two-byte control C2
  // 9B gives just one.
  constexpr NameCase name_table[] = {
      {"caf\u00e9 \u65e5.bin", "caf\u00e9 \u65e5.bin"}, {"bell\a.bin", "bell\ufffd.bin"},
      {"title\x1b]2;x\a", "title\ufffd]2;x\ufffd"},     {"c1\xc2\x9b.bin", "c1\ufffd.bin"},
      {"latin1 \xe9.bin", "latin1 \ufffd.bin"},         {"cut \xe6\x97", "cut \ufffd\ufffd"},
  };
  for (const NameCase& row : name_table) {
    EXPECT_EQ(progress_text(row.name, 1, 2, 0), std::string(row.shown) + ": copied 1 of 2 bytes  50%");
  }
}

// Room is counted in columns: a wide character takes two, a mark none.
TEST(ProgressText, CountsTheColumnsOfTheName) {
  // Eleven characters in 14 columns, 21 bytes: the whole name fits exactly.
  const std::string name = "\u65e5\u672c\u8a9e.mkv.047";
  EXPECT_EQ(progress_text(name, 1, 2, 0, 14 + 2 + 8), name + ": 1/2  50%");
  EXPECT_EQ(progress_text(name, 1, 2, 0, 13 + 2 + 8), "\u2026\u672c\u8a9e.mkv.047: 1/2  50%")
      << "a column short: the ellipsis takes one, the first character two";
  const std::string accented = "cafe\u0301.mkv";
  EXPECT_EQ(progress_text(accented, 1, 2, 0, 8 + 2 + 8), accented + ": 1/2  50%");
  EXPECT_EQ(progress_text(accented, 1, 2, 0, 5 + 2 + 8), "\u2026.mkv: 1/2  50%") << "no mark left alone";
}

// A part of a set: its place, the set's bytes in the unit of its size, the
// rate and the time left.
TEST(ProgressText, APartTellsItsPlaceTheSetsBytesTheRateAndTheTimeLeft) {
  struct Case {
    Progress progress;
    const char* text;
  };
  const Case cases[] = {
      {{"film.mkv.012", 5'600'000'000, 22'100'000'000, 13.66, 12, 47},
       "film.mkv.012 (12 of 47): 5.6 of 22.1 GB  410 MB/s  0:40 left"},
      {{"x.2", 5'000'000, 21'000'000, 0, 2, 3}, "x.2 (2 of 3): 5.0 of 21.0 MB"},
      {{"x.2", 500, 900, 0, 2, 2}, "x.2 (2 of 2): 500 of 900 bytes"},
      {{"x.2", 1'500, 9'000, 1.0, 1, 9}, "x.2 (1 of 9): 1.5 of 9.0 kB  0.0 MB/s  0:05 left"},
      {{"p.3", 1'000'000'000, 8'200'000'000, 2.0, 3, 9}, "p.3 (3 of 9): 1.0 of 8.2 GB  500 MB/s  0:14 left"},
      {{"p.9", 8'200'000'000, 8'200'000'000, 2.0, 9, 9}, "p.9 (9 of 9): 8.2 of 8.2 GB  4100 MB/s"},
      {{"long", 1'000'000, 3'601'000'000, 1.0, 1, 2}, "long (1 of 2): 0.0 of 3.6 GB  1.0 MB/s  1:00:00 left"},
      // The recent rate and the time left as the copy's progress bounds it
      // go before the whole copy's average.
      {{"p.3", 1'000'000'000, 8'200'000'000, 2.0, 3, 9, false, 0, 100e6, 52},
       "p.3 (3 of 9): 1.0 of 8.2 GB  100 MB/s  0:52 left"},
      {{"x.3", 1'000'000'000, 8'200'000'000, 2.0, 0, 0, false, 0, 100e6, 52},
       "x.3: copied 1000000000 of 8200000000 bytes  12%  100.0 MB/s"},
  };
  for (const Case& row : cases) EXPECT_EQ(progress_text(row.progress), row.text);
}

TEST(ProgressText, APartsWordingLosesTheTimeLeftFirstThenTheRateThenItsPlace) {
  const Progress progress{"film.mkv.012", 5'600'000'000, 22'100'000'000, 13.66, 12, 47};
  struct RoomCase {
    std::size_t room;
    const char* text;
  };
  const RoomCase cases[] = {
      {60, "film.mkv.012 (12 of 47): 5.6 of 22.1 GB  410 MB/s  0:40 left"},
      {59, "film.mkv.012 (12 of 47): 5.6 of 22.1 GB  410 MB/s"},
      {49, "film.mkv.012 (12 of 47): 5.6 of 22.1 GB  410 MB/s"},
      {48, "film.mkv.012 (12 of 47): 5.6 of 22.1 GB"},
      {39, "film.mkv.012 (12 of 47): 5.6 of 22.1 GB"},
      {38, "film.mkv.012: 5.6 of 22.1 GB"},
      {28, "film.mkv.012: 5.6 of 22.1 GB"},
      {27, "\u2026lm.mkv.012: 5.6 of 22.1 GB"},
      {18, "\u20262: 5.6 of 22.1 GB"},
      {17, "5.6 of 22.1 GB"},
      {3, "5.6"},
  };

  for (const RoomCase& row : cases) EXPECT_EQ(progress_text(progress, row.room), row.text) << "room " << row.room;
}

// After a break the notice comes first, whole where it fits, then as much
// of the progress as has room.
TEST(ProgressText, AfterABreakTellsFirstThatTheJoinStops) {
  struct StopCase {
    std::size_t parts;
    std::size_t room;
    const char* text;
  };
  const StopCase cases[] = {
      {47, 80, "Stopping after this part; Ctrl+C again stops now  film.mkv.012: 5.6 of 22.1 GB"},
      {0, 80, "Stopping after this file; Ctrl+C again stops now  5600000000/22100000000  25%"},
      {47, 62, "Stopping after this part; Ctrl+C again stops now"},
      {47, 40, "Stops after this part; Ctrl+C: now"},
      {47, 20, "Stops after this par"},
  };
  for (const StopCase& row : cases) {
    const std::size_t part = row.parts == 0 ? 0 : 12;
    const Progress progress{"film.mkv.012", 5'600'000'000, 22'100'000'000, 13.66, part, row.parts, true};
    EXPECT_EQ(progress_text(progress, row.room), row.text) << "room " << row.room;
  }
}

// A mend names the part its first damaged slice is in and how many slices
// it rebuilds, the name's end kept where room is short.
TEST(ProgressText, AMendTellsThePartTheSlicesAndTheShareDone) {
  struct MendCase {
    std::size_t slices;
    std::size_t room;
    const char* text;
  };
  const MendCase cases[] = {
      {3, 80, "mending film.mkv.002 (3 slices): 41%"},
      {1, 80, "mending film.mkv.002 (1 slice): 41%"},
      {3, 30, "mending \u2026v.002 (3 slices): 41%"},
      {3, 3, "41%"},
  };
  for (const MendCase& row : cases) {
    Progress progress{"film.mkv.002", 410, 1000};
    progress.mending = row.slices;
    EXPECT_EQ(progress_text(progress, row.room), row.text) << "room " << row.room;
  }
}

}  // namespace
}  // namespace linkweft
