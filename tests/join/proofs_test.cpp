// Every proof that comes with a split, in process: checksum files made by
// Debian's own tools (cksfv, sha256sum and its kin, b2sum, xxhsum, gpg,
// par2) over the parts or over the whole, beside the parts or as a list over
// their directory; a damaged part named with both digests, a part the proof
// names but that is missing refused before a byte is written, a kind not
// known here said and never passed, and a PAR2 index that finds the
// damaged slices and mends them from its volumes, or says what it needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::write_file;

constexpr std::size_t part_size = 100'000;
constexpr int parts = 3;

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null").c_str()) == 0; }

// Fails the test where par2, the oracle of the PAR2 tests, is not here.
bool lacks_par2() {
  if (have("par2")) return false;
  ADD_FAILURE() << "par2 is not installed: packaging/prerequisites tests installs it";
  return true;
}

void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// film.mkv, then split into film.mkv.001 ... of part_size bytes; the proof
// made by `maker` from them (film.mkv itself is gone by the join).
void make_split(const std::string& maker) {
  write_file("film.mkv", testing::pattern(part_size * parts - 123, 5));
  shell("split -b " + std::to_string(part_size) + " -d -a3 --numeric-suffixes=1 film.mkv film.mkv.");
  shell(maker);
  shell("rm film.mkv");
}

// Flips a byte of `part` at `offset`.
void damage(const std::string& part, std::size_t offset) {
  std::string bytes = read_file(part);
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
  write_file(part, bytes);
}

struct Outcome {
  int status;
  std::string screen;
  std::optional<FatalError> failure;
};

Outcome join(testing::ProgramRun& run, const std::string& reply = "film.mkv.0*") {
  run.keys.line("film.mkv").line(reply).line("").line("");
  const int status = run.run();
  return Outcome{status, run.screen_text(), run.failure_line.told};
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string after_done(const Outcome& outcome) {
  const std::string done = "DONE! ( see 'report.txt' file)\n";
  const std::size_t at = outcome.screen.find(done);
  return at == std::string::npos ? "(no DONE!)" : outcome.screen.substr(at + done.size());
}

struct ProofCase {
  const char* label;
  std::string tool;
  std::string maker;
  std::string ok;      // the lines after DONE! for the parts as made
  std::string named;   // what a damaged .002 is named as, when the proof can tell
  std::string digest;  // the kind named in the line of the damaged one
};

TEST(Proofs, EachToolsProofChecksTheJoinAndNamesADamagedPart) {
  const ProofCase cases[] = {
      {"cksfv over the parts", "cksfv", "cksfv -q film.mkv.0* > film.mkv.sfv", "film.mkv.sfv: OK, 3 parts\n",
       "film.mkv.002: CRC-32 is ", "film.mkv.sfv says "},
      {"sha256sum over the parts", "sha256sum", "sha256sum film.mkv.0* > film.mkv.sha256",
       "film.mkv.sha256: OK, 3 parts\n", "film.mkv.002: SHA-256 is ", "film.mkv.sha256 says "},
      {"md5sum over the parts, as a list", "md5sum", "md5sum film.mkv.0* > MD5SUMS", "MD5SUMS: OK, 3 parts\n",
       "film.mkv.002: MD5 is ", "MD5SUMS says "},
      {"b2sum over the whole", "b2sum", "b2sum film.mkv > film.mkv.b2", "film.mkv.b2: OK\n",
       "film.mkv: BLAKE2b-512 is ", "film.mkv.b2 says "},
      {"sha256sum over the whole, a list", "sha256sum",
       "sha256sum film.mkv > SHA256SUMS && printf 'not checked' > SHA256SUMS.asc",
       "SHA256SUMS: OK\nSHA256SUMS.asc: signature not checked\n", "film.mkv: SHA-256 is ", "SHA256SUMS says "},
      {"sha512sum --tag, in a file of any name", "sha512sum", "sha512sum --tag film.mkv > release_checksums.txt",
       "release_checksums.txt: OK\n", "film.mkv: SHA-512 is ", "release_checksums.txt says "},
      {"gpg's grouped hex", "gpg", "gpg --batch --print-md SHA512 film.mkv > film.mkv.sha512 2>/dev/null",
       "film.mkv.sha512: OK\n", "film.mkv: SHA-512 is ", "film.mkv.sha512 says "},
      {"xxhsum's XXH128", "xxhsum", "xxhsum -H2 film.mkv > film.mkv.xxh128 2>/dev/null", "film.mkv.xxh128: OK\n",
       "film.mkv: XXH128 is ", "film.mkv.xxh128 says "},
      {"sha3", "openssl",
       "printf '%s  film.mkv\\n' $(openssl dgst -sha3-256 -r film.mkv | cut -d' ' -f1) > film.mkv.sha3-256",
       "film.mkv.sha3-256: OK\n", "film.mkv: SHA3-256 is ", "film.mkv.sha3-256 says "},
  };
  for (const ProofCase& row : cases) {
    SCOPED_TRACE(row.label);
    if (!have(row.tool)) {
      ADD_FAILURE() << row.tool << " is not installed: packaging/prerequisites tests installs it";
      continue;
    }
    for (const bool damaged : {false, true}) {
      SCOPED_TRACE(damaged ? "a byte of .002 flipped" : "as made");
      testing::ProgramRun run;
      make_split(row.maker);
      if (damaged) damage("film.mkv.002", 777);
      const Outcome outcome = join(run);
      if (!damaged) {
        EXPECT_EQ(outcome.status, 0) << outcome.screen;
        EXPECT_EQ(after_done(outcome), row.ok);
        continue;
      }
      EXPECT_EQ(outcome.status, error::media_error);
      EXPECT_EQ(outcome.screen.find("DONE!"), std::string::npos);
      ASSERT_TRUE(outcome.failure.has_value());
      std::vector<std::string> said = outcome.failure->details;
      said.push_back(outcome.failure->subject + ": " + outcome.failure->words);
      const bool named = std::any_of(said.begin(), said.end(), [&](const std::string& line) {
        return line.starts_with(row.named) && line.find(row.digest) != std::string::npos;
      });
      EXPECT_TRUE(named) << joined_lines(said);
    }
  }
}

TEST(Proofs, APartTheProofNamesThatIsNotThereIsRefusedBeforeAByteIsWritten) {
  testing::ProgramRun run;
  make_split("cksfv -q film.mkv.0* > film.mkv.sfv");
  shell("rm film.mkv.003");  // the last, which no size shows missing
  const Outcome outcome = join(run);
  EXPECT_EQ(outcome.status, error::file_not_found);
  EXPECT_FALSE(testing::file_exists("film.mkv")) << "nothing written, the destination it made removed";
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_EQ(outcome.failure->subject, "film.mkv.003");
  EXPECT_EQ(outcome.failure->words, "is named in film.mkv.sfv but is not there");
  EXPECT_FALSE(testing::file_exists("film.mkv.003"));
}

TEST(Proofs, WhatAProofCannotSayIsSaidAndNeverPassed) {
  struct Case {
    const char* label;
    std::string maker;
    std::string after;  // DONE!
  };
  const Case cases[] = {
      {"a kind not known here", "printf '%064d  film.mkv\\n' 0 > film.mkv.b3",
       "film.mkv.b3: not checked, BLAKE3 is not known here\n"},
      {"a part the list does not name", "cksfv -q film.mkv.001 film.mkv.002 > film.mkv.sfv",
       "film.mkv.sfv: OK, 2 parts\nfilm.mkv.sfv: says nothing of film.mkv.003\n"},
      {"a list of any length",
       "for i in $(seq 30000); do printf '%064d  other-%d\\n' 0 $i; done > SHA256SUMS && "
       "sha256sum film.mkv >> SHA256SUMS",
       "SHA256SUMS: OK\n"},
      {"a size that is no number", "printf 'filename=film.mkv\\nsize=many\\ncrc32=00000000\\n' > film.mkv.crc",
       "film.mkv.crc: unreadable\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make_split(row.maker);
    const Outcome outcome = join(run);
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    EXPECT_EQ(after_done(outcome), row.after);
  }
}

// A digest library that refuses a kind it has, as one in FIPS mode
// refuses MD5.
class RefusingDigests : public Digests {
 public:
  explicit RefusingDigests(Digests& real) : real_(real) {}
  bool knows(DigestKind kind) const override { return real_.knows(kind); }
  std::unique_ptr<Digest> start(DigestKind kind) override {
    return kind == DigestKind::md5 ? nullptr : real_.start(kind);
  }

 private:
  Digests& real_;
};

TEST(Proofs, ADigestTheLibraryRefusesEndsTheRunWithItsWordsNotAnAbort) {
  testing::ProgramRun run;
  make_split("md5sum film.mkv.0* > film.mkv.md5");
  RefusingDigests refusing(run.digests);
  const ProgramHost host{run.display, run.progress, run.keys,         run.files,
                         run.threads, refusing,     run.failure_line, run.survey};
  run.keys.line("film.mkv").line("film.mkv.0*").line("").line("");
  EXPECT_EQ(run_program(host), error::other_failure);
  ASSERT_TRUE(run.failure_line.told.has_value());
  EXPECT_EQ(run.failure_line.told->subject, "film.mkv.md5");
  EXPECT_EQ(run.failure_line.told->words, "MD5 is refused by the digest library here, so it is not checked");
}

// A PAR2 set made by Debian's par2 over the whole or over the parts, at a
// slice size that divides the parts or one that does not, with a part
// damaged where `damage_at` says (offsets into the whole file). What the
// volumes can mend is mended in the destination and proven by the index;
// the parts are left as they were; what they cannot is refused.
struct MendCase {
  const char* label;
  std::string over;  // what the PAR2 set covers
  int slice;         // its slice size
  int redundancy;    // percent
  std::vector<std::size_t> damage_at;
  std::string mended;  // the line after DONE!, or the failure's
  std::string ok;
};

TEST(Proofs, APar2SetMendsWhatItsVolumesCanAndRefusesTheRest) {
  if (lacks_par2()) return;
  const MendCase cases[] = {
      {"undamaged, over the whole", "film.mkv", 10000, 5, {}, "", "film.mkv.par2: OK\n"},
      {"undamaged, over the parts", "film.mkv.0*", 10000, 5, {}, "", "film.mkv.par2: OK, 3 parts\n"},
      {"over the whole",
       "film.mkv",
       10000,
       5,
       {112'345},
       "film.mkv.002: 1 damaged slice mended from film.mkv.vol",
       "film.mkv.par2: OK\n"},
      {"over the parts",
       "film.mkv.0*",
       10000,
       5,
       {112'345},
       "film.mkv.002: 1 damaged slice mended from film.mkv.vol",
       "film.mkv.par2: OK, 3 parts\n"},
      {"at the start and the end",
       "film.mkv",
       10000,
       10,
       {0, 299'876},
       "film.mkv.001: 1 damaged slice mended",
       "film.mkv.par2: OK\n"},
      {"slices that cross the parts' ends",
       "film.mkv",
       7000,
       10,
       {99'999, 100'001, 200'500},
       "film.mkv.002: 1 damaged slice mended",
       "film.mkv.par2: OK\n"},
      {"more damage than recovery",
       "film.mkv",
       10000,
       5,
       {5'000, 55'000, 105'000, 155'000, 205'000, 255'000},
       "film.mkv.par2: not mended, needs ",
       ""},
  };
  for (const MendCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    const std::string make = "par2 c -q -q -s" + std::to_string(row.slice) + " -r" + std::to_string(row.redundancy) +
                             " film.mkv.par2 " + row.over + " >/dev/null";
    write_file("film.mkv", testing::pattern(part_size * parts - 123, 5));
    const std::string whole = read_file("film.mkv");
    if (row.over == "film.mkv") shell(make);
    shell("split -b " + std::to_string(part_size) + " -d -a3 --numeric-suffixes=1 film.mkv film.mkv.");
    if (row.over != "film.mkv") shell(make);
    shell("rm film.mkv");
    for (const std::size_t at : row.damage_at) {
      damage("film.mkv.00" + std::to_string(at / part_size + 1), at % part_size);
    }
    std::vector<std::string> parts_before;
    for (int part = 1; part <= parts; ++part) parts_before.push_back(read_file("film.mkv.00" + std::to_string(part)));
    const Outcome outcome = join(run);
    for (int part = 1; part <= parts; ++part) {
      EXPECT_TRUE(read_file("film.mkv.00" + std::to_string(part)) == parts_before[static_cast<std::size_t>(part - 1)])
          << "part " << part << " never written";
    }
    if (row.ok.empty()) {
      EXPECT_EQ(outcome.status, error::media_error) << outcome.screen;
      ASSERT_TRUE(outcome.failure.has_value());
      const std::string said = joined_lines(outcome.failure->details);
      EXPECT_NE(said.find(row.mended), std::string::npos) << said;
      EXPECT_NE(said.find(" recovery slices; "), std::string::npos) << said;
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    EXPECT_TRUE(read_file("film.mkv") == whole) << "the join as it was made";
    const std::string lines = after_done(outcome);
    EXPECT_NE(lines.find(row.mended), std::string::npos) << lines;
    EXPECT_NE(lines.find(row.ok), std::string::npos) << lines;
  }
}

// A part that is missing is rebuilt whole when a PAR2 index over the parts
// describes it and its volumes hold enough; else the set is refused before
// a byte, as any set with a part missing.
TEST(Proofs, AMissingPartThatTheIndexDescribesIsRebuilt) {
  if (lacks_par2()) return;
  struct MissingCase {
    const char* label;
    std::string over;      // what the PAR2 set covers
    std::string recovery;  // par2's option for how much
    std::string missing;
    bool rebuilt;
  };
  const MissingCase cases[] = {
      {"a part between others", "film.mkv.0*", "-c12", "film.mkv.002", true},
      {"the last part", "film.mkv.0*", "-c12", "film.mkv.003", true},
      {"more than the volumes hold", "film.mkv.0*", "-c4", "film.mkv.002", false},
      {"an index over the whole file", "film.mkv", "-c12", "film.mkv.002", false},
  };
  for (const MissingCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    write_file("film.mkv", testing::pattern(part_size * parts - 123, 5));
    const std::string whole = read_file("film.mkv");
    const std::string make = "par2 c -q -q -s10000 " + row.recovery + " film.mkv.par2 " + row.over + " >/dev/null";
    if (row.over == "film.mkv") shell(make);
    shell("split -b " + std::to_string(part_size) + " -d -a3 --numeric-suffixes=1 film.mkv film.mkv.");
    if (row.over != "film.mkv") shell(make);
    shell("rm film.mkv " + row.missing);
    const Outcome outcome = join(run);
    EXPECT_FALSE(testing::file_exists(row.missing)) << "never made";
    if (!row.rebuilt) {
      EXPECT_EQ(outcome.status, error::file_not_found) << outcome.screen;
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    EXPECT_TRUE(read_file("film.mkv") == whole);
    const std::string lines = after_done(outcome);
    EXPECT_NE(lines.find(row.missing + ": missing, rebuilt from film.mkv.vol"), std::string::npos) << lines;
    EXPECT_NE(lines.find("film.mkv.par2: OK, 3 parts"), std::string::npos) << lines;
    const std::size_t length = row.missing == "film.mkv.003" ? part_size - 123 : part_size;
    EXPECT_NE(read_file("report.txt").find(row.missing + " " + std::to_string(length) + " bytes\r\n"),
              std::string::npos)
        << read_file("report.txt");
  }
}

// Memory too small for a whole slice: the mend takes a stripe of every
// slice at a time, and comes to the same bytes.
TEST(Proofs, AMendInLittleMemoryTakesSeveralPasses) {
  if (lacks_par2()) return;
  testing::ProgramRun run;
  write_file("film.mkv", testing::pattern(part_size * parts - 123, 5));
  const std::string whole = read_file("film.mkv");
  shell("par2 c -q -q -s10000 -r10 film.mkv.par2 film.mkv >/dev/null");
  shell("split -b " + std::to_string(part_size) + " -d -a3 --numeric-suffixes=1 film.mkv film.mkv. && rm film.mkv");
  damage("film.mkv.001", 500);
  damage("film.mkv.003", 50'000);
  ProgramHost host = run.host_with(run.keys, run.files);
  host.mend_memory = 65536;  // a few KiB of each slice at a time, beside the factors' tables
  run.keys.line("film.mkv").line("film.mkv.0*").line("").line("");
  EXPECT_EQ(run_program(host), 0) << run.screen_text();
  EXPECT_TRUE(read_file("film.mkv") == whole);
}

// Solving for many slices needs their matrix in memory: past the setting
// the mend says how much it needs, and nothing is guessed; within it, the
// same damage is mended.
TEST(Proofs, AMendThatNeedsMoreMemoryThanAllowedSaysHowMuch) {
  if (lacks_par2()) return;
  const std::size_t memories[] = {std::size_t{1} << 20, Mending::default_memory};
  for (const std::size_t memory : memories) {
    SCOPED_TRACE(memory);
    testing::ProgramRun run;
    make_split("par2 c -q -q -s400 -c200 film.mkv.par2 film.mkv >/dev/null");
    const std::string part = read_file("film.mkv.002");
    write_file("film.mkv.002", testing::pattern(60'000, 6) + part.substr(60'000));  // 150 of its slices
    ProgramHost host = run.host_with(run.keys, run.files);
    host.mend_memory = memory;
    run.keys.line("film.mkv").line("film.mkv.0*").line("").line("");
    const int status = run_program(host);
    if (memory == Mending::default_memory) {
      EXPECT_EQ(status, 0) << run.screen_text();
      continue;
    }
    EXPECT_EQ(status, error::media_error) << run.screen_text();
    ASSERT_TRUE(run.failure_line.told.has_value());
    EXPECT_NE(joined_lines(run.failure_line.told->details)
                  .find("film.mkv.par2: not mended, needs 3 MiB of memory to solve for 150 slices; "
                        "--mend-memory allows 1 MiB"),
              std::string::npos)
        << joined_lines(run.failure_line.told->details);
  }
}

// A volume beside its own copy holds the same recovery slices: each is
// taken once, so that the matrix can be solved with the others.
TEST(Proofs, ARecoverySliceFoundTwiceIsTakenOnce) {
  if (lacks_par2()) return;
  testing::ProgramRun run;
  make_split("par2 c -q -q -s10000 -r5 film.mkv.par2 film.mkv >/dev/null");
  damage("film.mkv.002", 12'345);
  damage("film.mkv.002", 50'000);
  shell("cp film.mkv.vol0+1.par2 'film.mkv.vol0+1 copy.par2'");
  const Outcome outcome = join(run);
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  std::string said = after_done(outcome);
  std::erase(said, '\n');  // the line is longer than a row
  EXPECT_NE(said.find("film.mkv.002: 2 damaged slices mended from film.mkv.vol0+1 copy.par2, film.mkv.vol1+1.par2"),
            std::string::npos)
      << said;
}

// Where the first Recovery Slice packet of the PAR2 file `name` begins.
std::size_t first_recovery_packet(const std::string& name) {
  const std::string bytes = read_file(name);
  const std::size_t type = bytes.find(std::string("PAR 2.0\0RecvSlic", 16));
  EXPECT_NE(type, std::string::npos) << name;
  return type - 48;
}

// Volumes that are not what they seem are passed over, each with a line
// saying why, and the mend takes the recovery slices that are whole.
TEST(Proofs, AVolumeThatIsNoGoodIsPassedOverSayingWhy) {
  if (lacks_par2()) return;
  struct SpoilCase {
    const char* label;
    std::function<void()> spoil;  // film.mkv.vol0+1.par2, or both volumes
    std::string said;
    bool mended;
  };
  const auto of_another_set = [](const std::string& volume) {
    write_file("other.bin", testing::pattern(99'999, 9));
    shell("par2 c -q -q -s10000 -r10 other.par2 other.bin >/dev/null");
    shell("cp other.vol0+1.par2 " + volume + " && rm other.*");
  };
  const SpoilCase cases[] = {
      {"of another set", [&] { of_another_set("film.mkv.vol0+1.par2"); },
       "film.mkv.vol0+1.par2: 1 recovery slice of another set, passed over", true},
      {"a recovery slice damaged",
       [] {
         const std::size_t at = first_recovery_packet("film.mkv.vol0+1.par2");
         damage("film.mkv.vol0+1.par2", at + 68 + 100);
       },
       "film.mkv.vol0+1.par2: a damaged recovery slice at byte ", true},
      {"cut short in a packet",
       [] {
         const std::size_t at = first_recovery_packet("film.mkv.vol0+1.par2");
         write_file("film.mkv.vol0+1.par2", read_file("film.mkv.vol0+1.par2").substr(0, at + 5000));
       },
       "film.mkv.vol0+1.par2: no packet at byte ", true},
      {"every volume of another set",
       [&] {
         of_another_set("film.mkv.vol0+1.par2");
         of_another_set("film.mkv.vol1+1.par2");
       },
       "film.mkv.par2: not mended, needs 1 more recovery slice; 0 are here", false},
  };
  for (const SpoilCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make_split("par2 c -q -q -s10000 -r5 film.mkv.par2 film.mkv >/dev/null");
    damage("film.mkv.002", 12'345);
    row.spoil();
    const Outcome outcome = join(run);
    if (row.mended) {
      EXPECT_EQ(outcome.status, 0) << outcome.screen;
      EXPECT_NE(after_done(outcome).find(row.said), std::string::npos) << after_done(outcome);
      EXPECT_NE(after_done(outcome).find("film.mkv.002: 1 damaged slice mended from film.mkv.vol1+1.par2"),
                std::string::npos)
          << after_done(outcome);
      continue;
    }
    EXPECT_EQ(outcome.status, error::media_error) << outcome.screen;
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_NE(joined_lines(outcome.failure->details).find(row.said), std::string::npos)
        << joined_lines(outcome.failure->details);
  }
}

// Sets the pending break as a PAR2 volume is first opened, as a Ctrl+C
// pressed while the join is mended would.
class BreakAtAVolume : public testing::FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  CallResult open(const std::string& path, OpenMode mode) override {
    if (path.find(".vol") != std::string::npos) set_pending_break();
    return FaultFileSystem::open(path, mode);
  }
};

TEST(Proofs, ABreakDuringAMendEndsTheRunWithNothingSaidOk) {
  if (lacks_par2()) return;
  testing::ProgramRun run;
  make_split("par2 c -q -q -s10000 -r5 film.mkv.par2 film.mkv >/dev/null");
  damage("film.mkv.002", 12'345);
  BreakAtAVolume files(run.real_files);
  run.keys.line("film.mkv").line("film.mkv.0*").line("").line("");
  EXPECT_EQ(run_program(run.host_with(run.keys, files)), 130);
  clear_pending_break();
  EXPECT_EQ(run.screen_text().find("DONE!"), std::string::npos) << run.screen_text();
  EXPECT_EQ(read_file("film.mkv").size(), part_size * parts - 123) << "what was written, kept";
}

}  // namespace
}  // namespace linkweft
