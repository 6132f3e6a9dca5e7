#pragma once
// A join broken off, as its report.txt records it: the destination, each
// source counted, and the one in flight when it stopped (named without a
// count). A run with --resume continues it: the counted sources stand in
// the destination already, so they are counted again without a byte read,
// and the copy goes on from the first source without a count, at the
// offset the counts add up to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkweft {

struct ResumeCount {
  std::string name;
  std::uint64_t count = 0;
  bool operator==(const ResumeCount&) const = default;
};

struct ResumeRecord {
  std::string destination;
  std::vector<ResumeCount> counted;
  std::optional<std::string> in_flight;
  std::uint64_t total() const;
};

// The record `report` (report.txt's bytes) holds; nothing when they are no
// report of a join.
std::optional<ResumeRecord> resume_record_of(std::string_view report);

}  // namespace linkweft
