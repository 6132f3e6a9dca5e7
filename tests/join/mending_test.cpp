// A PAR2 set mended in process on every host, from volumes Debian's par2
// 0.8.1 made (fixtures/), over a film.mkv of pattern(29923, 7) bytes split
// into parts of 10,000:
//   whole.par2, whole.vol0+3.par2  par2 c -s1024 -r10 -n1 whole.par2 film.mkv
//   parts.par2, parts.vol00+24.par2
//                                  par2 c -s512 -r40 -n1 parts.par2 film.mkv.00*
// The index over the whole has slices that cross the parts' ends; the one
// over the parts can rebuild a part that is missing.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::write_file;

const std::string fixtures = LINKWEFT_FIXTURES;
const std::string whole = testing::pattern(29'923, 7);

// The parts, and the fixture set `set` beside them as film.mkv's.
void make_set(const std::string& set, const std::string& volume) {
  for (int part = 0; part < 3; ++part) {
    write_file("film.mkv.00" + std::to_string(part + 1), whole.substr(std::size_t(part) * 10'000, 10'000));
  }
  write_file("film.mkv.par2", read_file(fixtures + "/" + set + ".par2"));
  write_file("film.mkv." + volume, read_file(fixtures + "/" + set + "." + volume));
}

struct MendCase {
  const char* label;
  std::string set;
  std::string volume;
  std::string damaged;  // a part written over, or removed when `at` is npos
  std::size_t at;
  std::string said;  // after DONE!
};

TEST(Mending, ASetTheParityToolMadeIsJoinedWholeFromItsVolumes) {
  const MendCase cases[] = {
      {"a slice across the parts' end", "whole", "vol0+3.par2", "film.mkv.001", 9'990,
       "film.mkv.001: 1 damaged slice mended from film.mkv.vol0+3.par2\nfilm.mkv.par2: OK\n"},
      {"slices of a part over the parts", "parts", "vol00+24.par2", "film.mkv.002", 100,
       "film.mkv.002: 1 damaged slice mended from film.mkv.vol00+24.par2\nfilm.mkv.par2: OK, 3 parts\n"},
      {"a part missing", "parts", "vol00+24.par2", "film.mkv.002", std::string::npos,
       "film.mkv.002: missing, rebuilt from film.mkv.vol00+24.par2\nfilm.mkv.par2: OK, 3 parts\n"},
  };
  for (const MendCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make_set(row.set, row.volume);
    if (row.at == std::string::npos) {
      ASSERT_EQ(std::remove(row.damaged.c_str()), 0);
    } else {
      std::string bytes = read_file(row.damaged);
      bytes.replace(row.at, 10, 10, '!');
      write_file(row.damaged, bytes);
    }
    const std::string part_before = row.at == std::string::npos ? "" : read_file(row.damaged);
    run.keys.line("film.mkv").line("film.mkv.0*").line("").line("");
    EXPECT_EQ(run.run(), 0) << run.screen_text();
    EXPECT_NE(run.screen_text().find("DONE! ( see 'report.txt' file)\n" + row.said), std::string::npos)
        << run.screen_text();
    EXPECT_TRUE(read_file("film.mkv") == whole);
    // The parts are only read.
    if (row.at != std::string::npos) {
      EXPECT_TRUE(read_file(row.damaged) == part_before);
    }
  }
}

}  // namespace
}  // namespace linkweft
