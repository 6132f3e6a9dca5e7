// The real binary under load: ten thousand sources in one dialogue, names at
// the limits of a reply, and a 20 GiB source that is nearly all hole. Its
// descriptors and memory stay flat, and every byte and report line is exact.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/process_usage.h"
#include "support/scratch_mount.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::Part;
using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;

constexpr std::uint64_t mib = 1 << 20;

std::string report_header(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

std::string report_line(const std::string& name, std::uint64_t bytes) {
  return name + " " + std::to_string(bytes) + " bytes\r\n";
}

// Measured figures go to the test report (--gtest_output=xml), not into
// assertions.
void record_figures(const std::vector<std::pair<std::string, std::uint64_t>>& figures) {
  for (const auto& [name, value] : figures) ::testing::Test::RecordProperty(name, std::to_string(value));
}

// Ten thousand replies name seven small files over and over. Every 250th
// reply names a file of its own instead, so that the screen shows when the
// program has taken a batch of them.
constexpr int source_count = 10'000;
constexpr int batch_size = 250;

std::string cycled_name(int index) {
  const bool own_file = (index + 1) % batch_size == 0;
  std::string name = own_file ? "m" : "p";
  name += std::to_string(own_file ? index / batch_size : index % 7);
  return name;
}

std::string contents_of(const std::string& name) { return "<" + name + ">" + std::string(name.size(), '.'); }

// Made in small letters: the capitals the program looks for first are not there.
void make_cycled_files() {
  std::set<std::string> names;
  for (int index = 0; index < source_count; ++index) names.insert(cycled_name(index));
  for (const std::string& name : names) write_file(name, contents_of(name));
}

// Waits until the reply `name` has been appended and the next prompt waits.
bool wait_until_taken(PtySession& session, const std::string& name) {
  return session.wait_for([&](const VirtualTerminal& t) {
    const int row = t.cursor_row();
    return t.cursor_visible() && t.cursor_column() == 1 && t.text(row - 1) == texts::source_prompt &&
           t.text(row - 2) == name;
  });
}

TEST(LoadOnTerminal, TenThousandSourcesKeepDescriptorsAndMemoryFlat) {
  testing::WorkDirectory directory;
  make_cycled_files();
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\r" + cycled_name(0) + "\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  const int descriptors_at_start = testing::open_descriptors(session.pid());
  const std::uint64_t resident_at_start = testing::resident_bytes(session.pid());

  // Each batch runs up to the next reply of a file of its own.
  for (int first = 1, end = batch_size; first < source_count; first = end, end += batch_size) {
    std::string batch;
    for (int index = first; index < end; ++index) batch += cycled_name(index) + "\r";
    session.send(batch);
    ASSERT_TRUE(wait_until_taken(session, cycled_name(end - 1))) << "after reply " << end;
  }
  const int descriptors_at_end = testing::open_descriptors(session.pid());
  const std::uint64_t resident_at_end = testing::resident_bytes(session.pid());
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);

  record_figures({{"descriptors_at_start", descriptors_at_start},
                  {"descriptors_at_end", descriptors_at_end},
                  {"resident_bytes_at_start", resident_at_start},
                  {"resident_bytes_at_end", resident_at_end}});
  EXPECT_EQ(descriptors_at_end, descriptors_at_start);
  if (!testing::sanitised_build) {
    EXPECT_LT(resident_at_end, resident_at_start + 4 * mib)
        << "resident " << resident_at_start << " bytes after the first source, " << resident_at_end << " at the end";
  }
  std::string report = report_header("out");
  std::string destination;
  for (int index = 0; index < source_count; ++index) {
    const std::string name = cycled_name(index);
    report += report_line(name, contents_of(name).size());
    destination += contents_of(name);
  }
  EXPECT_TRUE(read_file("report.txt") == report) << "the report differs";
  EXPECT_TRUE(read_file("out") == destination) << "the destination differs";
}

// One reply as typed, the name it gives, the file that name finds on disk
// (made beforehand unless empty) and what that file holds.
struct NamedReply {
  std::string typed;
  std::string name;
  std::string on_disk;
  std::string bytes;
};

TEST(LoadOnTerminal, NamesAtTheLimitsOfAReplyGoThroughToTheReport) {
  testing::WorkDirectory directory;
  // Linux allows 255 bytes in one name component. A 256th key is dropped,
  // so a Backspace after it takes the 255th.
  const std::string longest_destination = std::string(251, 'd') + ".out";
  const std::string longest_source = std::string(251, 'n') + ".dat";
  const std::string longest_typed = std::string(255, 'k');
  const std::vector<NamedReply> sources = {
      {longest_source + "Z", longest_source, longest_source, "longest"},
      {longest_typed + "Z\x7f", longest_typed.substr(0, 254), longest_typed.substr(0, 254), "one short"},
      {"   lead.txt", "lead.txt", "Lead.txt", "lead"},
      {"two words.dat", "two words.dat", "TWO WORDS.DAT", "two"},
      {"first,second", "first", "FIRST", "first"},
      {"\"a,b\"", "a,b", "A,B", "comma"},
      {"say \"hi\"", "say \"hi\"", "SAY \"HI\"", "quotes"},
      {"tail  ", "tail  ", "TAIL  ", "blanks"},
  };
  write_file("TAIL", "not this one");
  for (const NamedReply& source : sources) write_file(source.on_disk, source.bytes);

  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  std::string keys = longest_destination + "Z\r";
  for (const NamedReply& source : sources) keys += source.typed + "\r";
  session.send(keys + "\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();

  std::string report = report_header(longest_destination);
  std::string joined;
  for (const NamedReply& source : sources) {
    report += report_line(source.name, source.bytes.size());
    joined += source.bytes;
  }
  EXPECT_EQ(read_file("report.txt"), report);
  EXPECT_EQ(read_file(longest_destination), joined);
  EXPECT_EQ(read_file("TAIL"), "not this one");
}

// Read ahead on a thread of its own, a dense copy keeps its few mebibytes of
// buffers however long the source. The source is on a file system of its
// own, so that the kernel refuses to copy it and every byte is read ahead.
TEST(LoadOnTerminal, DenseCopyReadAheadStaysUnderSixteenMebibytes) {
  testing::WorkDirectory directory;
  constexpr std::uint64_t length = 64 * mib;
  const testing::ScratchMount other("other", length + mib);
  if (!other.mounted()) GTEST_SKIP() << other.why_not();
  write_file("other/BIG", testing::pattern(length, 2));
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\rother/big\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18, std::chrono::seconds(60)));
  const std::uint64_t peak = testing::peak_resident_bytes(session.pid());
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  record_figures({{"peak_resident_bytes", peak}});
  if (!testing::sanitised_build) {
    EXPECT_LT(peak, 16 * mib);
  }
  EXPECT_EQ(std::filesystem::file_size("out"), length);
  EXPECT_EQ(read_file("report.txt"), report_header("out") + report_line("other/big", length));
}

// On a small tmpfs where one can be mounted, so that a copy writing the holes
// out fails on a full disk rather than filling the machine's.
TEST(LoadOnTerminal, TwentyGibSparseSourceStaysSparseInConstantMemory) {
  testing::WorkDirectory directory;
  const testing::ScratchMount disk("disk", 16 * mib);
  const std::string place = disk.mounted() ? "disk/" : "";
  constexpr std::uint64_t length = std::uint64_t{20} << 30;
  constexpr std::uint64_t middle = length / 2 + 12345;
  const std::string hole(8, '\0');
  testing::make_sparse_file_with(place + "IMG", length, {{0, "head"}, {middle, "middle"}, {length - 4, "tail"}});

  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send(place + "out\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  const std::uint64_t peak_before = testing::peak_resident_bytes(session.pid());
  session.send(place + "img\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18, std::chrono::seconds(60)));
  const std::uint64_t peak_after = testing::peak_resident_bytes(session.pid());
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);

  const std::string out = place + "out";
  record_figures({{"peak_resident_bytes_before", peak_before},
                  {"peak_resident_bytes_after", peak_after},
                  {"destination_allocated_bytes", testing::allocated_bytes(out)},
                  {"on_tmpfs", disk.mounted() ? 1U : 0U}});
  if (!testing::sanitised_build) {
    EXPECT_LT(peak_after, peak_before + 4 * mib) << "peak resident " << peak_before << " then " << peak_after;
  }
  EXPECT_EQ(read_file("report.txt"), report_header(place + "out") + report_line(place + "img", length));
  EXPECT_EQ(std::filesystem::file_size(out), length);
  const std::vector<Part> parts = {
      {0, "head" + hole}, {middle - 8, hole + "middle" + hole}, {length - 12, hole + "tail"}};
  for (const Part& part : parts) {
    EXPECT_EQ(testing::read_file_part(out, part.offset, part.bytes.size()), part.bytes) << "at " << part.offset;
  }
  EXPECT_LT(testing::allocated_bytes(out), mib) << "holes written out";
}

}  // namespace
}  // namespace linkweft
