#include "support/fault_file_system.h"

#include <algorithm>

namespace linkweft::testing {

namespace {
std::size_t index_of(FileCall call) { return static_cast<std::size_t>(call); }
}  // namespace

void FaultFileSystem::fail_call(FileCall call, int error_number, int nth) {
  const std::lock_guard guard(counting_);
  faults_.push_back(Fault{call, counts_[index_of(call)] + nth, error_number, 0});
}

void FaultFileSystem::shorten_write(std::size_t bytes_kept, int nth) {
  const std::lock_guard guard(counting_);
  faults_.push_back(Fault{FileCall::write, counts_[index_of(FileCall::write)] + nth, 0, bytes_kept});
}

int FaultFileSystem::calls_made(FileCall call) const {
  const std::lock_guard guard(counting_);
  return counts_[index_of(call)];
}

namespace {
// Whether the calling thread's last call was spoilt here.
thread_local bool last_call_spoilt = false;
}  // namespace

std::optional<FaultFileSystem::Fault> FaultFileSystem::fault_for_next(FileCall call) {
  const std::lock_guard guard(counting_);
  const int count = ++counts_[index_of(call)];
  const auto due = std::find_if(faults_.begin(), faults_.end(),
                                [&](const Fault& fault) { return fault.call == call && fault.at_call == count; });
  last_call_spoilt = due != faults_.end();
  if (due == faults_.end()) return std::nullopt;
  const Fault fault = *due;
  faults_.erase(due);
  return fault;
}

Reason FaultFileSystem::failure_reason(CallResult failure) const {
  return last_call_spoilt ? Reason::none : real_.failure_reason(failure);
}

CallResult FaultFileSystem::open(const std::string& path, OpenMode mode) {
  if (const auto fault = fault_for_next(FileCall::open)) return failure_of(fault->error_number);
  return real_.open(path, mode);
}

CallResult FaultFileSystem::status(int descriptor, FileStatus& status) {
  if (const auto fault = fault_for_next(FileCall::status)) return failure_of(fault->error_number);
  return real_.status(descriptor, status);
}

CallResult FaultFileSystem::end_offset(int descriptor) {
  if (const auto fault = fault_for_next(FileCall::end_offset)) return failure_of(fault->error_number);
  return real_.end_offset(descriptor);
}

CallResult FaultFileSystem::read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) {
  if (const auto fault = fault_for_next(FileCall::read)) return failure_of(fault->error_number);
  return real_.read_at(descriptor, buffer, offset);
}

CallResult FaultFileSystem::write_at(int descriptor, std::span<const char> bytes, std::uint64_t offset) {
  const auto fault = fault_for_next(FileCall::write);
  if (!fault) return real_.write_at(descriptor, bytes, offset);
  if (fault->error_number != 0) return failure_of(fault->error_number);
  return real_.write_at(descriptor, bytes.first(std::min(bytes.size(), fault->bytes_kept)), offset);
}

CallResult FaultFileSystem::copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                                       std::uint64_t count) {
  if (const auto fault = fault_for_next(FileCall::copy)) return failure_of(fault->error_number);
  return real_.copy_range(from, from_offset, to, to_offset, count);
}

CallResult FaultFileSystem::shares_blocks(int descriptor, std::uint64_t offset, std::uint64_t count) {
  fault_for_next(FileCall::shares_blocks);  // it cannot fail
  return real_.shares_blocks(descriptor, offset, count);
}

CallResult FaultFileSystem::next_data(int descriptor, std::uint64_t offset) {
  if (const auto fault = fault_for_next(FileCall::next_data)) return failure_of(fault->error_number);
  return real_.next_data(descriptor, offset);
}

CallResult FaultFileSystem::next_hole(int descriptor, std::uint64_t offset) {
  if (const auto fault = fault_for_next(FileCall::next_hole)) return failure_of(fault->error_number);
  return real_.next_hole(descriptor, offset);
}

CallResult FaultFileSystem::set_length(int descriptor, std::uint64_t length) {
  if (const auto fault = fault_for_next(FileCall::set_length)) return failure_of(fault->error_number);
  return real_.set_length(descriptor, length);
}

CallResult FaultFileSystem::start_write_back(int descriptor, std::uint64_t offset, std::uint64_t count) {
  if (const auto fault = fault_for_next(FileCall::start_write_back)) return failure_of(fault->error_number);
  return real_.start_write_back(descriptor, offset, count);
}

CallResult FaultFileSystem::write_out(int descriptor, std::uint64_t offset, std::uint64_t count) {
  if (const auto fault = fault_for_next(FileCall::write_out)) return failure_of(fault->error_number);
  return real_.write_out(descriptor, offset, count);
}

CallResult FaultFileSystem::flush(int descriptor) {
  if (const auto fault = fault_for_next(FileCall::flush)) return failure_of(fault->error_number);
  return real_.flush(descriptor);
}

CallResult FaultFileSystem::close(int descriptor) {
  const auto fault = fault_for_next(FileCall::close);
  const CallResult closed = real_.close(descriptor);
  return fault ? failure_of(fault->error_number) : closed;
}

CallResult FaultFileSystem::list_directory(const std::string& path, std::vector<std::string>& names) {
  if (const auto fault = fault_for_next(FileCall::list_directory)) return failure_of(fault->error_number);
  return real_.list_directory(path, names);
}

CallResult FaultFileSystem::remove(const std::string& path) {
  if (const auto fault = fault_for_next(FileCall::remove)) return failure_of(fault->error_number);
  return real_.remove(path);
}

CallResult FaultFileSystem::look_up(const std::string& path) {
  if (const auto fault = fault_for_next(FileCall::look_up)) return failure_of(fault->error_number);
  return real_.look_up(path);
}

CallResult FaultFileSystem::entry_status(const std::string& path, FileStatus& status) {
  if (const auto fault = fault_for_next(FileCall::entry_status)) return failure_of(fault->error_number);
  return real_.entry_status(path, status);
}

CallResult FaultFileSystem::free_space(int descriptor) {
  if (const auto fault = fault_for_next(FileCall::free_space)) return failure_of(fault->error_number);
  return real_.free_space(descriptor);
}

CallResult FaultFileSystem::can_share_blocks(int descriptor) {
  fault_for_next(FileCall::can_share_blocks);
  return real_.can_share_blocks(descriptor);
}

}  // namespace linkweft::testing
