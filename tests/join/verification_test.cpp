// A join checked against the checksum file that came with its parts, in
// process: a match adds its line after DONE!, a mismatch (a damaged part,
// old bytes past the join, the wrong size) ends the run with 72 instead of
// DONE!, a checksum file that cannot be read is named and fails nothing,
// and without one nothing is computed. The digests are those the usual
// tools give for a million "a" (the published test vector of each).

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::write_file;

const std::string million_a(1'000'000, 'a');
const std::string sha256_of_million_a = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
const std::string sha512_of_million_a =
    "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2"
    "e4eadb217ad8cc09b";
const std::string sha1_of_million_a = "34aa973cd4c4daa4f61eeb2bdbad27316534016f";
const std::string md5_of_million_a = "7707d6ae4e027c70eea2a935c2296f21";
const std::string crc32_of_million_a = "DC25BFBC";
// Of the first part, as md5sum gives it.
const std::string md5_of_400000_a = "88a358443a2a210b7a60caf96a72239b";

// A million "a" as three parts of a split set.
void make_parts(const std::string& stem) {
  write_file(stem + ".001", million_a.substr(0, 400'000));
  write_file(stem + ".002", million_a.substr(400'000, 400'000));
  write_file(stem + ".003", million_a.substr(800'000));
}

struct Outcome {
  int status;
  std::string screen;
  std::optional<FatalError> failure;
};

// Joins the replies (a pattern of film.mkv's parts unless told) into
// `destination`, in the run's directory.
Outcome join(testing::ProgramRun& run, const std::string& destination,
             const std::vector<std::string>& replies = {"film.mkv.*"}) {
  run.keys.line(destination);
  for (const std::string& reply : replies) run.keys.line(reply);
  run.keys.line("").line("");
  const int status = run.run();
  return Outcome{status, run.screen_text(), run.failure_line.told};
}

std::string done_then(const std::string& line) { return "DONE! ( see 'report.txt' file)\n" + line + "\n"; }

struct MatchCase {
  const char* label;
  std::string companion;
  std::string text;
};

TEST(Verification, EachKindOfChecksumFileThatMatchesAddsItsLineAfterDone) {
  const MatchCase cases[] = {
      {"sha256sum", "film.mkv.sha256", sha256_of_million_a + "  film.mkv\n"},
      {"sha512sum", "film.mkv.sha512", sha512_of_million_a + " *film.mkv\n"},
      {"sha1sum", "film.mkv.sha1", sha1_of_million_a + "  film.mkv\n"},
      {"md5sum", "film.mkv.md5", md5_of_million_a + "  film.mkv\n"},
      {"an SFV file", "film.mkv.sfv", "; parts\r\nfilm.mkv " + crc32_of_million_a + "\r\n"},
      {"a CRC file", "film.mkv.crc", "filename=film.mkv\r\nsize=1000000\r\ncrc32=" + crc32_of_million_a + "\r\n"},
      {"in capitals", "FILM.MKV.SHA256", sha256_of_million_a + "  film.mkv\n"},
  };
  for (const MatchCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make_parts("film.mkv");
    write_file(row.companion, row.text);
    const Outcome outcome = join(run, "film.mkv");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.screen.find(done_then(row.companion + ": OK")), std::string::npos) << outcome.screen;
    EXPECT_TRUE(read_file("film.mkv") == million_a);
  }
}

struct MismatchCase {
  const char* label;
  std::string companion;
  std::string text;
  std::string old_destination;  // before the run
  std::string damaged_part;     // written over part 2, when not empty
  std::string words;            // a pattern of them
};

TEST(Verification, ADestinationThatDoesNotMatchEndsTheRunWith72InsteadOfDone) {
  const std::string sha256_file = sha256_of_million_a + "  film.mkv\n";
  const MismatchCase cases[] = {
      {"a wrong digest", "film.mkv.sha256", std::string(64, '0') + "  film.mkv\n", "", "",
       "SHA-256 is " + sha256_of_million_a + ", film.mkv.sha256 says " + std::string(64, '0')},
      {"old bytes past the join", "film.mkv.sha256", sha256_file, million_a + "zz", "",
       "SHA-256 is [0-9a-f]{64}, film.mkv.sha256 says " + sha256_of_million_a},
      {"a damaged part", "film.mkv.sha256", sha256_file, "", std::string(400'000, 'b'),
       "SHA-256 is [0-9a-f]{64}, film.mkv.sha256 says " + sha256_of_million_a},
      {"the wrong size", "film.mkv.crc", "size=999999\ncrc32=" + crc32_of_million_a + "\n", "", "",
       "holds 1000000 bytes, film.mkv.crc says 999999"},
      {"an SFV's CRC, in its capitals", "film.mkv.sfv", "film.mkv 00000000\n", "", "",
       "CRC-32 is " + crc32_of_million_a + ", film.mkv.sfv says 00000000"},
  };
  for (const MismatchCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make_parts("film.mkv");
    if (!row.damaged_part.empty()) write_file("film.mkv.002", row.damaged_part);
    if (!row.old_destination.empty()) write_file("film.mkv", row.old_destination);
    write_file(row.companion, row.text);
    const Outcome outcome = join(run, "film.mkv");
    EXPECT_EQ(outcome.status, error::media_error);
    EXPECT_EQ(outcome.screen.find("DONE!"), std::string::npos) << outcome.screen;
    EXPECT_NE(outcome.screen.find("Error 72  at pgm-ctr: 262"), std::string::npos) << outcome.screen;
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->subject, "film.mkv");
    EXPECT_TRUE(std::regex_match(outcome.failure->words, std::regex(row.words))) << outcome.failure->words;
    EXPECT_EQ(read_file("report.txt").substr(read_file("report.txt").size() - 2), "\r\n") << "the report whole";
  }
}

TEST(Verification, AChecksumFileThatCannotBeUnderstoodIsNamedAndFailsNothing) {
  testing::ProgramRun run;
  make_parts("film.mkv");
  write_file("film.mkv.md5", "this is no checksum file\n");
  const Outcome outcome = join(run, "film.mkv");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.screen.find(done_then("film.mkv.md5: unreadable")), std::string::npos) << outcome.screen;
}

TEST(Verification, TheSetsChecksumFileIsFoundForItsStemWhateverTheDestination) {
  testing::ProgramRun run;
  make_parts("film.mkv");
  write_file("film.mkv.sha256", sha256_of_million_a + "  film.mkv\n");
  const Outcome outcome = join(run, "joined");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.screen.find(done_then("film.mkv.sha256: OK")), std::string::npos) << outcome.screen;
}

TEST(Verification, APatternsListingServesTheChecksumFilesBesideItsFiles) {
  // Many parts lie in a large directory: each listing of it costs.
  struct ListingCase {
    const char* label;
    std::string destination;
    std::string pattern;
    std::string line;
  };
  const ListingCase cases[] = {
      {"the set's own", "joined", "film.mkv.*", "film.mkv.sha256: OK"},
      {"the destination's", "whole.bin", "*o*.bin", "whole.bin.sha1: OK"},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ProgramRun run;
    make_parts("film.mkv");
    write_file("film.mkv.sha256", sha256_of_million_a + "  film.mkv\n");
    write_file("one.bin", million_a.substr(0, 600'000));
    write_file("two.bin", million_a.substr(600'000));
    write_file("whole.bin.sha1", sha1_of_million_a + "  whole.bin\n");
    const Outcome outcome = join(run, c.destination, {c.pattern});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.screen.find(done_then(c.line)), std::string::npos) << outcome.screen;
    EXPECT_EQ(run.files.calls_made(testing::FileCall::list_directory), 2)
        << "the new destination's spelling, then the pattern's, which is looked in for both checksum files";
  }
}

TEST(Verification, ChecksumFileBesideTheDestinationChecksPartsTypedOneByOne) {
  testing::ProgramRun run;
  write_file("first", million_a.substr(0, 600'000));
  write_file("second", million_a.substr(600'000));
  write_file("whole.bin.sha1", sha1_of_million_a + "  whole.bin\n");
  const Outcome outcome = join(run, "whole.bin", {"first", "second"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.screen.find(done_then("whole.bin.sha1: OK")), std::string::npos) << outcome.screen;
}

TEST(Verification, TypedPartsOfOneSetAreCheckedAgainstTheSetsFile) {
  testing::ProgramRun run;
  make_parts("film.mkv");
  write_file("film.mkv.sha256", sha256_of_million_a + "  film.mkv\n");
  const Outcome outcome = join(run, "out", {"film.mkv.001", "film.mkv.002", "film.mkv.003"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.screen.find(done_then("film.mkv.sha256: OK")), std::string::npos) << outcome.screen;
}

TEST(Verification, TheWholesChecksumSpeaksOnlyOfAJoinOfEveryPart) {
  struct Case {
    const char* label;
    std::string checksum;
    std::vector<std::string> sources;
    std::string lines;  // after DONE!, if any
  };
  const Case cases[] = {
      {"two parts of three", md5_of_million_a + "  f\n", {"f.001", "f.002"}, ""},
      {"a part twice", md5_of_million_a + "  f\n", {"f.001", "f.002", "f.003", "f.003"}, ""},
      {"every part", md5_of_million_a + "  f\n", {"f.001", "f.002", "f.003"}, "f.md5: OK\n"},
      {"a line for a part, as md5sum f.001 writes it",
       md5_of_400000_a + "  f.001\n",
       {"f.0*"},
       "f.md5: OK, 1 part\nf.md5: says nothing of f.002, f.003\n"},
      {"a line for another directory's f", std::string(32, '0') + "  ../f\n", {"f.0*"}, "f.md5: says nothing of f\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make_parts("f");
    write_file("f.md5", row.checksum);
    const Outcome outcome = join(run, "preview", row.sources);
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    if (row.lines.empty()) {
      EXPECT_EQ(outcome.screen.find("f.md5"), std::string::npos) << outcome.screen;
    } else {
      EXPECT_TRUE(outcome.screen.ends_with("DONE! ( see 'report.txt' file)\n" + row.lines)) << outcome.screen;
    }
  }
}

TEST(Verification, OfChecksumFilesThatDifferInCaseTheNameRuleChooses) {
  for (const bool spelt_first : {true, false}) {
    SCOPED_TRACE(spelt_first ? "the one spelt so made first" : "the one in capitals made first");
    testing::ProgramRun run;
    make_parts("film.mkv");
    const std::string right = md5_of_million_a + "  film.mkv\n";
    const std::string wrong = std::string(32, '0') + "  film.mkv\n";
    if (spelt_first) write_file("film.mkv.md5", right);
    write_file("film.mkv.MD5", wrong);
    if (!spelt_first) write_file("film.mkv.md5", right);
    if (!testing::names_here().contains("film.mkv.MD5")) GTEST_SKIP() << "this host's names ignore case";
    const Outcome outcome = join(run, "film.mkv");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.screen.find("film.mkv.md5: OK"), std::string::npos) << outcome.screen;
  }
}

TEST(Verification, WithoutAChecksumFileNothingIsReadAndNoLineShown) {
  testing::ProgramRun run;
  make_parts("film.mkv");
  run.keys.line("film.mkv").line("film.mkv.*").line("").line("");
  ASSERT_EQ(run.run(), 0);
  EXPECT_EQ(run.files.calls_made(testing::FileCall::open), 5) << "the destination, the report, three parts";
  EXPECT_EQ(run.threads.started, 0) << "no digest thread, and no read ahead for parts this short";
  EXPECT_TRUE(run.screen_text().ends_with("DONE! ( see 'report.txt' file)\n")) << "no line after it:\n"
                                                                               << run.screen_text();
}

TEST(Verification, TheDigestRunsBehindTheCopyOnAThreadOfItsOwn) {
  const std::string twenty_mib(20 << 20, 'a');
  for (const bool kernel_refused : {false, true}) {
    SCOPED_TRACE(kernel_refused ? "read ahead" : "the kernel's copy");
    testing::ProgramRun run;
    write_file("big.001", twenty_mib.substr(0, 8 << 20));
    write_file("big.002", twenty_mib.substr(8 << 20, 8 << 20));
    write_file("big.003", twenty_mib.substr(16 << 20));
    write_file("big.sha256", "48b6fb8f1c2fec38d030604889d674722c4af237733c913b698400b59c9294b4  big\n");
    if (kernel_refused) run.files.fail_call(testing::FileCall::copy, error::not_same_device);
    run.keys.line("big").line("big.*").line("").line("");
    ASSERT_EQ(run.run(), 0);
    EXPECT_NE(run.screen_text().find(done_then("big.sha256: OK")), std::string::npos) << run.screen_text();
    EXPECT_GE(run.threads.started, 1) << "the digest's thread";
  }
}

TEST(Verification, WhatTheRunDidQuietlyIsSaidAfterDone) {
  testing::ProgramRun run;
  write_file("whole", std::string(30, 'o'));
  write_file("part", std::string(10, 'p'));
  const Outcome outcome = join(run, "whole", {"part", "missing"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.screen.find("DONE! ( see 'report.txt' file)\nmissing: not found, created empty\n"
                                "whole: 20 older bytes remain past the 10 bytes joined\n"),
            std::string::npos)
      << outcome.screen;
}

}  // namespace
}  // namespace linkweft
