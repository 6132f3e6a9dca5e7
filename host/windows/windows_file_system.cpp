#include "host/windows/windows_file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "frame/fatal_error.h"
#include "host/windows/reserved_names.h"
#include "host/windows/wide_text.h"
#include "host/windows/win32_errors.h"

namespace linkweft {

namespace {

// One read or write asks for at most this much: the count is 32-bit.
constexpr std::size_t largest_transfer = 1u << 30;
constexpr std::size_t copy_buffer_size = 1u << 20;

// The calling thread's last failure that the system gave a reason for: what
// the call returned, and why.
struct SystemFailure {
  CallResult result = 0;
  Reason reason = Reason::none;
};
thread_local SystemFailure last_system_failure;

CallResult failed(int error_number, Reason reason) {
  last_system_failure = SystemFailure{failure_of(error_number), reason};
  return last_system_failure.result;
}

CallResult last_failure() {
  const DWORD code = GetLastError();
  return failed(error_number_for_win32(code), reason_for_win32(code));
}

// Why opening `name` failed: the system refuses a directory as it refuses
// a file it may not open, so it is told apart here.
CallResult open_failure(const std::wstring& name) {
  const DWORD code = GetLastError();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return failed(error::access_denied, Reason::is_a_directory);
  }
  SetLastError(code);
  return last_failure();
}

HANDLE handle_of(void* handle) { return static_cast<HANDLE>(handle); }

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

DWORD transfer_size(std::size_t wanted) { return static_cast<DWORD>(std::min(wanted, largest_transfer)); }

// Cuts an open file to 0 bytes; false with the last error set on failure.
bool cut_to_empty(HANDLE file) {
  FILE_END_OF_FILE_INFO end{};
  return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool existing_only(OpenMode mode) { return mode == OpenMode::read_write_existing || mode == OpenMode::read_existing; }

HANDLE open_handle(const std::wstring& name, OpenMode mode, bool null_device) {
  const DWORD access = mode == OpenMode::create_truncate ? GENERIC_WRITE
                       : mode == OpenMode::read_existing ? GENERIC_READ
                                                         : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = null_device || existing_only(mode) ? OPEN_EXISTING : OPEN_ALWAYS;
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileType type_of(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::directory : FileType::regular;
    case FILE_TYPE_CHAR: return FileType::character_device;
    case FILE_TYPE_PIPE: return FileType::fifo;
    default: return FileType::other;
  }
}

bool keeps_holes(HANDLE file) {
  DWORD flags = 0;
  return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0 &&
         (flags & FILE_SUPPORTS_SPARSE_FILES) != 0;
}

// The file's size, or a failure.
CallResult size_of(HANDLE file) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) == 0) return last_failure();
  return size.QuadPart;
}

// Up to `ranges.size()` allocated ranges of `file` in [offset, end), in
// order; how many were found, or a failure.
CallResult allocated_ranges(HANDLE file, std::uint64_t offset, std::uint64_t end,
                            std::span<FILE_ALLOCATED_RANGE_BUFFER> ranges) {
  FILE_ALLOCATED_RANGE_BUFFER asked{};
  asked.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
  asked.Length.QuadPart = static_cast<LONGLONG>(end - offset);
  DWORD returned = 0;
  const DWORD room = static_cast<DWORD>(ranges.size_bytes());
  const BOOL done = DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, ranges.data(), room,
                                    &returned, nullptr);
  // More data only means more ranges than room: the first ones are there.
  if (done == 0 && GetLastError() != ERROR_MORE_DATA) return last_failure();
  return returned / sizeof(FILE_ALLOCATED_RANGE_BUFFER);
}

std::uint64_t range_start(const FILE_ALLOCATED_RANGE_BUFFER& range) {
  return static_cast<std::uint64_t>(range.FileOffset.QuadPart);
}

std::uint64_t range_end(const FILE_ALLOCATED_RANGE_BUFFER& range) {
  return range_start(range) + static_cast<std::uint64_t>(range.Length.QuadPart);
}

std::wstring pattern_for_entries_of(const std::wstring& directory) {
  const bool ends_in_separator =
      !directory.empty() && std::wstring_view(L"\\/:").find(directory.back()) != std::wstring_view::npos;
  return directory + (ends_in_separator ? L"*" : L"\\*");
}

}  // namespace

WindowsFileSystem::~WindowsFileSystem() {
  for (const OpenFile& file : files_) {
    if (file.handle != nullptr) CloseHandle(handle_of(file.handle));
  }
}

CallResult WindowsFileSystem::open(const std::string& path, OpenMode mode) {
  const ReservedName reserved = reserved_name_in(path);
  if (reserved == ReservedName::other_device) return failure_of(error::device_unavailable);
  const bool null_device = reserved == ReservedName::null_device;
  const std::optional<std::wstring> name = null_device ? std::optional<std::wstring>(L"NUL") : utf16_from_utf8(path);
  if (!name) return failure_of(error::bad_file_name);
  const HANDLE file = open_handle(*name, mode, null_device);
  if (file == INVALID_HANDLE_VALUE) return open_failure(*name);
  // Opening an existing file "always" tells so.
  const bool created = !null_device && mode != OpenMode::read_write_existing && GetLastError() != ERROR_ALREADY_EXISTS;
  if (mode == OpenMode::create_truncate && !null_device && !cut_to_empty(file)) {
    const CallResult failure = last_failure();
    CloseHandle(file);
    return failure;
  }
  return add(OpenFile{file, null_device, !null_device && keeps_holes(file), created});
}

CallResult WindowsFileSystem::status(int descriptor, FileStatus& status) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  if (file->null_device) {
    status = FileStatus{FileType::character_device, 0, FileIdentity{}};
    return 0;
  }
  const HANDLE handle = handle_of(file->handle);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) == 0)
    return last_failure();
  status.type = type_of(handle, information);
  status.size = joined(information.nFileSizeHigh, information.nFileSizeLow);
  status.identity =
      FileIdentity{information.dwVolumeSerialNumber, joined(information.nFileIndexHigh, information.nFileIndexLow)};
  // What the file takes on its volume, so that a file without holes is
  // never searched for them; 0 (cannot tell) where the system does not say.
  FILE_STANDARD_INFO standard{};
  status.allocated = status.type == FileType::regular &&
                             GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) != 0
                         ? static_cast<std::uint64_t>(standard.AllocationSize.QuadPart)
                         : 0;
  status.created = file->created;
  return 0;
}

CallResult WindowsFileSystem::end_offset(int descriptor) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  if (file->null_device) return 0;
  const HANDLE handle = handle_of(file->handle);
  LARGE_INTEGER end{};
  if (SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_END) != 0) return end.QuadPart;
  // A device that cannot be positioned, such as a port, has no length.
  return GetFileType(handle) == FILE_TYPE_DISK ? last_failure() : failed(error::access_denied, Reason::no_length);
}

CallResult WindowsFileSystem::read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  OVERLAPPED where = at_offset(offset);
  DWORD got = 0;
  if (ReadFile(handle_of(file->handle), buffer.data(), transfer_size(buffer.size()), &got, &where) != 0) return got;
  // Reading from at or past the end.
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : last_failure();
}

CallResult WindowsFileSystem::write_at(int descriptor, std::span<const char> bytes, std::uint64_t offset) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  OVERLAPPED where = at_offset(offset);
  DWORD written = 0;
  if (WriteFile(handle_of(file->handle), bytes.data(), transfer_size(bytes.size()), &written, &where) == 0)
    return last_failure();
  return written;
}

CallResult WindowsFileSystem::copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                                         std::uint64_t count) {
  if (copy_buffer_.empty()) copy_buffer_.resize(copy_buffer_size);
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, copy_buffer_.size()));
  const CallResult got = read_at(from, std::span(copy_buffer_).first(wanted), from_offset);
  if (got <= 0) return got;
  const auto read = static_cast<std::size_t>(got);
  for (std::size_t done = 0; done < read;) {
    const CallResult written =
        write_at(to, std::span<const char>(copy_buffer_).subspan(done, read - done), to_offset + done);
    if (written < 0) return written;
    if (written == 0) return failure_of(error::disk_full);
    done += static_cast<std::size_t>(written);
  }
  return got;
}

CallResult WindowsFileSystem::shares_blocks(int /*descriptor*/, std::uint64_t /*offset*/, std::uint64_t /*count*/) {
  return 0;
}

CallResult WindowsFileSystem::next_data(int descriptor, std::uint64_t offset) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  const HANDLE handle = handle_of(file->handle);
  if (!file->keeps_holes) return failure_of(error::other_failure);
  const CallResult size = size_of(handle);
  if (size < 0 || offset >= static_cast<std::uint64_t>(size)) return size;
  std::array<FILE_ALLOCATED_RANGE_BUFFER, 1> first{};
  const CallResult found = allocated_ranges(handle, offset, static_cast<std::uint64_t>(size), first);
  if (found <= 0) return found < 0 ? found : size;
  return static_cast<CallResult>(std::max(offset, range_start(first[0])));
}

CallResult WindowsFileSystem::next_hole(int descriptor, std::uint64_t offset) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  const HANDLE handle = handle_of(file->handle);
  if (!file->keeps_holes) return failure_of(error::other_failure);
  const CallResult size = size_of(handle);
  if (size < 0) return size;
  const auto end = static_cast<std::uint64_t>(size);
  if (offset >= end) return failure_of(error::other_failure);
  // Follows ranges that touch one another until a gap or the end.
  std::uint64_t hole = offset;
  std::array<FILE_ALLOCATED_RANGE_BUFFER, 64> ranges{};
  while (hole < end) {
    const CallResult found = allocated_ranges(handle, hole, end, ranges);
    if (found < 0) return found;
    const std::uint64_t before = hole;
    for (const FILE_ALLOCATED_RANGE_BUFFER& range : std::span(ranges).first(static_cast<std::size_t>(found))) {
      if (range_start(range) > hole) break;
      hole = std::max(hole, range_end(range));
    }
    if (hole == before) break;
  }
  return static_cast<CallResult>(std::min(hole, end));
}

CallResult WindowsFileSystem::set_length(int descriptor, std::uint64_t length) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  if (file->null_device) return 0;
  const HANDLE handle = handle_of(file->handle);
  const CallResult size = size_of(handle);
  if (size < 0) return size;
  if (length > static_cast<std::uint64_t>(size) && file->keeps_holes) {
    // Without it the extension would be allocated; the bytes read the same
    // either way, so a refusal changes only the space taken.
    FILE_SET_SPARSE_BUFFER sparse{TRUE};
    DWORD returned = 0;
    DeviceIoControl(handle, FSCTL_SET_SPARSE, &sparse, sizeof sparse, nullptr, 0, &returned, nullptr);
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) == 0) return last_failure();
  return 0;
}

CallResult WindowsFileSystem::start_write_back(int descriptor, std::uint64_t /*offset*/, std::uint64_t /*count*/) {
  return find(descriptor) != nullptr ? 0 : failure_of(error::other_failure);
}

CallResult WindowsFileSystem::write_out(int descriptor, std::uint64_t /*offset*/, std::uint64_t /*count*/) {
  return find(descriptor) != nullptr ? 0 : failure_of(error::other_failure);
}

CallResult WindowsFileSystem::flush(int descriptor) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  if (file->null_device || GetFileType(handle_of(file->handle)) != FILE_TYPE_DISK) return 0;
  return FlushFileBuffers(handle_of(file->handle)) != 0 ? 0 : last_failure();
}

CallResult WindowsFileSystem::close(int descriptor) {
  OpenFile* const file = find(descriptor);
  if (file == nullptr) return failure_of(error::other_failure);
  const HANDLE handle = handle_of(std::exchange(file->handle, nullptr));
  return CloseHandle(handle) != 0 ? 0 : last_failure();
}

CallResult WindowsFileSystem::list_directory(const std::string& path, std::vector<std::string>& names) {
  const std::optional<std::wstring> directory = utf16_from_utf8(path);
  if (!directory) return failure_of(error::bad_file_name);
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileExW(pattern_for_entries_of(*directory).c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return last_failure();
  std::vector<std::string> found;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") found.push_back(utf8_from_utf16(name));
  } while (FindNextFileW(search, &entry) != 0);
  const DWORD ended_by = GetLastError();
  FindClose(search);
  if (ended_by != ERROR_NO_MORE_FILES) return failure_of(error_number_for_win32(ended_by));
  names = std::move(found);
  return 0;
}

CallResult WindowsFileSystem::look_up(const std::string& path) {
  const std::optional<std::wstring> name = utf16_from_utf8(path);
  if (!name) return failure_of(error::bad_file_name);
  return GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : last_failure();
}

CallResult WindowsFileSystem::remove(const std::string& path) {
  if (reserved_name_in(path) != ReservedName::none) return failure_of(error::device_unavailable);
  const std::optional<std::wstring> name = utf16_from_utf8(path);
  if (!name) return failure_of(error::bad_file_name);
  return DeleteFileW(name->c_str()) != 0 ? 0 : last_failure();
}

CallResult WindowsFileSystem::entry_status(const std::string& path, FileStatus& status) {
  if (reserved_name_in(path) != ReservedName::none) return failure_of(error::device_unavailable);
  const std::optional<std::wstring> name = utf16_from_utf8(path);
  if (!name) return failure_of(error::bad_file_name);
  // Backup semantics open a directory as well as a file.
  const HANDLE file =
      CreateFileW(name->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_failure();
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  const CallResult failure = known ? 0 : last_failure();
  if (known) {
    status = FileStatus{};
    status.type = type_of(file, information);
    status.size = joined(information.nFileSizeHigh, information.nFileSizeLow);
    status.identity =
        FileIdentity{information.dwVolumeSerialNumber, joined(information.nFileIndexHigh, information.nFileIndexLow)};
  }
  CloseHandle(file);
  return failure;
}

CallResult WindowsFileSystem::free_space(int descriptor) {
  const OpenFile* const file = find(descriptor);
  if (file == nullptr || file->null_device) return failure_of(error::other_failure);
  std::array<wchar_t, 32768> path{};
  const DWORD length =
      GetFinalPathNameByHandleW(handle_of(file->handle), path.data(), static_cast<DWORD>(path.size()), 0);
  if (length == 0 || length >= path.size()) return last_failure();
  std::wstring directory(path.data(), length);
  directory.erase(directory.find_last_of(L'\\') + 1);
  ULARGE_INTEGER free_to_caller{};
  if (GetDiskFreeSpaceExW(directory.c_str(), &free_to_caller, nullptr, nullptr) == 0) return last_failure();
  return static_cast<CallResult>(free_to_caller.QuadPart);
}

CallResult WindowsFileSystem::can_share_blocks(int /*descriptor*/) { return 0; }

WindowsFileSystem::OpenFile* WindowsFileSystem::find(int descriptor) {
  if (descriptor < 0 || static_cast<std::size_t>(descriptor) >= files_.size()) return nullptr;
  OpenFile& file = files_[static_cast<std::size_t>(descriptor)];
  return file.handle != nullptr ? &file : nullptr;
}

CallResult WindowsFileSystem::add(OpenFile file) {
  const auto free_slot =
      std::find_if(files_.begin(), files_.end(), [](const OpenFile& slot) { return slot.handle == nullptr; });
  if (free_slot == files_.end()) {
    CloseHandle(handle_of(file.handle));
    return failure_of(error::too_many_files);
  }
  *free_slot = file;
  return free_slot - files_.begin();
}

Reason WindowsFileSystem::failure_reason(CallResult failure) const {
  if (failure >= 0 || last_system_failure.result != failure) return Reason::none;
  return last_system_failure.reason;
}

}  // namespace linkweft
