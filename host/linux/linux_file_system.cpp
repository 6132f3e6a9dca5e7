#include "host/linux/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "frame/fatal_error.h"
#include "host/linux/os_errors.h"

namespace linkweft {

namespace {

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

CallResult failed(int error_number, int errno_value) { return failed(error_number, reason_for_errno(errno_value)); }

CallResult failure_from_errno() { return failed(error_number_for_errno(errno), errno); }

// Runs `call` until no signal interrupts it. Returns its result, or -1 with
// errno set.
template <typename Call>
std::int64_t retrying_raw(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return static_cast<std::int64_t>(result);
  }
}

// As retrying_raw, with a failure turned into its error number.
template <typename Call>
CallResult retrying(Call call) {
  const std::int64_t result = retrying_raw(call);
  return result >= 0 ? result : failure_from_errno();
}

// Non-blocking so that a FIFO can be opened and refused rather than waited
// on; no controlling terminal when a channel names a terminal.
constexpr int common_flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

int access_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::create_truncate: return O_WRONLY;
    case OpenMode::read_existing: return O_RDONLY;
    default: return O_RDWR;
  }
}

bool may_make(OpenMode mode) { return mode == OpenMode::read_write_create || mode == OpenMode::create_truncate; }

std::int64_t open_raw(const std::string& path, int flags) {
  constexpr mode_t everyone_reads_and_writes = 0666;
  return retrying_raw([&] { return ::open(path.c_str(), flags | common_flags, everyone_reads_and_writes); });
}

// Root may write any file, so the permission bits alone say whether a file
// is marked read-only.
bool marked_read_only(const struct stat& file) {
  constexpr mode_t any_write_bit = S_IWUSR | S_IWGRP | S_IWOTH;
  return S_ISREG(file.st_mode) && (file.st_mode & any_write_bit) == 0;
}

// `descriptor`, opened on an existing file, unless the file is marked
// read-only; cut to 0 bytes first for `create_truncate`. Closed on failure.
// `found` is the file's status as it was examined.
CallResult checked_existing(int descriptor, OpenMode mode, struct stat& found) {
  int cause = 0;  // the errno of the refusal
  if (retrying_raw([&] { return ::fstat(descriptor, &found); }) < 0) {
    cause = errno;
  } else if (mode != OpenMode::read_existing && marked_read_only(found)) {
    cause = EACCES;  // as the kernel refuses anyone but root
  } else if (mode == OpenMode::create_truncate && S_ISREG(found.st_mode)) {
    if (retrying_raw([&] { return ::ftruncate(descriptor, 0); }) < 0) cause = errno;
    found.st_size = 0;
    found.st_blocks = 0;
  }
  if (cause == 0) return descriptor;
  ::close(descriptor);
  return failed(error_number_for_errno(cause), cause);
}

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISCHR(mode)) return FileType::character_device;
  if (S_ISBLK(mode)) return FileType::block_device;
  if (S_ISFIFO(mode)) return FileType::fifo;
  if (S_ISSOCK(mode)) return FileType::socket;
  return FileType::other;
}

off_t file_offset(std::uint64_t offset) { return static_cast<off_t>(offset); }

// The directory holding `path`'s entry.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A failure of a flush that only says the file keeps nothing to flush: a
// device, a pipe, a read-only medium.
bool nothing_to_flush(int errno_value) {
  return errno_value == EINVAL || errno_value == EROFS || errno_value == ESPIPE || errno_value == ENOSYS;
}

CallResult flush_directory(const std::string& path) {
  const std::int64_t opened =
      retrying_raw([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK); });
  if (opened < 0) return 0;
  const int directory = static_cast<int>(opened);
  const std::int64_t synced = retrying_raw([&] { return ::fsync(directory); });
  const int failure = errno;
  ::close(directory);
  if (synced < 0 && !nothing_to_flush(failure)) return failed(error_number_for_errno(failure), failure);
  return 0;
}

bool is_directory(const std::string& path) {
  struct stat found {};
  return ::stat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode);
}

bool is_fifo_or_socket(const std::string& path) {
  struct stat found {};
  return ::stat(path.c_str(), &found) == 0 && (S_ISFIFO(found.st_mode) || S_ISSOCK(found.st_mode));
}

}  // namespace

CallResult LinuxFileSystem::open(const std::string& path, OpenMode mode) {
  // An existing file is opened without O_CREAT and O_TRUNC, so that it is
  // examined before anything can cut it.
  const int flags = access_flags(mode);
  std::int64_t opened = open_raw(path, flags);
  if (opened >= 0) {
    struct stat found {};
    const CallResult checked = checked_existing(static_cast<int>(opened), mode, found);
    if (checked >= 0) remember_open(static_cast<int>(checked), flags, &found);
    return checked;
  }
  if (errno == ENOENT && may_make(mode)) {
    opened = open_raw(path, flags | O_CREAT);
    if (opened >= 0) {
      created_in_[static_cast<int>(opened)] = directory_of(path);
      remember_open(static_cast<int>(opened), flags, nullptr);
    }
  } else if (errno == EROFS && mode != OpenMode::create_truncate) {
    // On a write-protected medium the file is read as usual; its first write
    // is refused (status tells the descriptor is read-only).
    opened = open_raw(path, O_RDONLY);
    if (opened >= 0) remember_open(static_cast<int>(opened), O_RDONLY, nullptr);
  }
  if (opened >= 0) return opened;
  // Not made: a file that is missing from a directory that is there.
  if (errno == ENOENT && !may_make(mode) && is_directory(directory_of(path))) {
    return failed(error::file_not_found, ENOENT);
  }
  // A socket refuses to be opened at all, and so does a FIFO without a
  // reader when opened for writing only.
  const int refusal = errno;
  if (refusal == ENXIO && is_fifo_or_socket(path)) return failed(error::access_denied, Reason::no_length);
  // EINVAL at an open can only mean a name the file system will not take.
  if (refusal == EINVAL) return failed(error::bad_file_name, Reason::bad_name);
  return failed(error_number_for_errno(refusal), refusal);
}

void LinuxFileSystem::remember_open(int descriptor, int flags, const struct stat* examined) {
  Opened& opened = opened_[descriptor];
  opened.writable = (flags & O_ACCMODE) != O_RDONLY;
  opened.examined.reset();
  if (examined != nullptr) opened.examined = *examined;
}

// The examination at open stands for the first status asked after it, so
// that a file is examined once; any change through the descriptor makes it
// stale first.
void LinuxFileSystem::changed(int descriptor) {
  const auto opened = opened_.find(descriptor);
  if (opened != opened_.end()) opened->second.examined.reset();
}

CallResult LinuxFileSystem::status(int descriptor, FileStatus& status) {
  struct stat found {};
  const auto opened = opened_.find(descriptor);
  if (opened != opened_.end() && opened->second.examined) {
    found = *std::exchange(opened->second.examined, std::nullopt);
  } else {
    const CallResult result = retrying([&] { return ::fstat(descriptor, &found); });
    if (result < 0) return result;
  }
  bool writable = true;
  if (opened != opened_.end()) {
    writable = opened->second.writable;
  } else {
    const std::int64_t flags = retrying_raw([&] { return ::fcntl(descriptor, F_GETFL); });
    if (flags < 0) return failure_from_errno();
    writable = (flags & O_ACCMODE) != O_RDONLY;
  }
  status.type = type_of(found.st_mode);
  status.size = static_cast<std::uint64_t>(found.st_size);
  constexpr std::uint64_t block_unit = 512;  // what st_blocks counts in
  status.allocated = static_cast<std::uint64_t>(found.st_blocks) * block_unit;
  status.identity = FileIdentity{static_cast<std::uint64_t>(found.st_dev), static_cast<std::uint64_t>(found.st_ino)};
  status.writable = writable;
  status.created = created_in_.contains(descriptor);
  return 0;
}

CallResult LinuxFileSystem::end_offset(int descriptor) {
  const std::int64_t end = retrying_raw([&] { return ::lseek(descriptor, 0, SEEK_END); });
  if (end >= 0) return end;
  // A device that cannot be positioned, such as a terminal, has no length.
  if (errno == ESPIPE) return failed(error::access_denied, Reason::no_length);
  return failure_from_errno();
}

CallResult LinuxFileSystem::read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) {
  return retrying([&] { return ::pread(descriptor, buffer.data(), buffer.size(), file_offset(offset)); });
}

CallResult LinuxFileSystem::write_at(int descriptor, std::span<const char> bytes, std::uint64_t offset) {
  changed(descriptor);
  return retrying([&] { return ::pwrite(descriptor, bytes.data(), bytes.size(), file_offset(offset)); });
}

CallResult LinuxFileSystem::copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                                       std::uint64_t count) {
  changed(to);
  return retrying([&] {
    off_t source_offset = file_offset(from_offset);
    off_t destination_offset = file_offset(to_offset);
    return ::copy_file_range(from, &source_offset, to, &destination_offset, static_cast<std::size_t>(count), 0U);
  });
}

CallResult LinuxFileSystem::shares_blocks(int descriptor, std::uint64_t offset, std::uint64_t count) {
  // The map of the range's first extent says whether it is shared; tmpfs has
  // no map at all, and is not asked again for the same file; nor is a file
  // system that shares no blocks (ext4) asked.
  if (can_share_blocks(descriptor) == 0) return 0;
  const auto opened = opened_.find(descriptor);
  if (opened != opened_.end() && opened->second.without_extent_map) return 0;
  alignas(struct fiemap) std::array<unsigned char, sizeof(struct fiemap) + sizeof(struct fiemap_extent)> request{};
  auto* const map = reinterpret_cast<struct fiemap*>(request.data());
  map->fm_start = offset;
  map->fm_length = count;
  map->fm_extent_count = 1;
  if (retrying_raw([&] { return ::ioctl(descriptor, FS_IOC_FIEMAP, map); }) < 0) {
    if ((errno == EOPNOTSUPP || errno == ENOTTY) && opened != opened_.end()) opened->second.without_extent_map = true;
    return 0;
  }
  const struct fiemap_extent& first = map->fm_extents[0];
  const bool shared =
      map->fm_mapped_extents == 1 && first.fe_logical <= offset && (first.fe_flags & FIEMAP_EXTENT_SHARED) != 0;
  return shared ? 1 : 0;
}

CallResult LinuxFileSystem::next_data(int descriptor, std::uint64_t offset) {
  const std::int64_t data = retrying_raw([&] { return ::lseek(descriptor, file_offset(offset), SEEK_DATA); });
  if (data >= 0) return data;
  if (errno != ENXIO) return failure_from_errno();
  // Only a hole, or nothing, lies past `offset`: the next data is at the end.
  struct stat found {};
  if (retrying_raw([&] { return ::fstat(descriptor, &found); }) < 0) return failure_from_errno();
  return std::max<std::int64_t>(found.st_size, 0);
}

CallResult LinuxFileSystem::next_hole(int descriptor, std::uint64_t offset) {
  return retrying([&] { return ::lseek(descriptor, file_offset(offset), SEEK_HOLE); });
}

CallResult LinuxFileSystem::set_length(int descriptor, std::uint64_t length) {
  changed(descriptor);
  return retrying([&] { return ::ftruncate(descriptor, file_offset(length)); });
}

CallResult LinuxFileSystem::start_write_back(int descriptor, std::uint64_t offset, std::uint64_t count) {
  const std::int64_t started = retrying_raw(
      [&] { return ::sync_file_range(descriptor, file_offset(offset), file_offset(count), SYNC_FILE_RANGE_WRITE); });
  return started >= 0 || nothing_to_flush(errno) ? 0 : failure_from_errno();
}

CallResult LinuxFileSystem::write_out(int descriptor, std::uint64_t offset, std::uint64_t count) {
  constexpr unsigned int waiting = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  const std::int64_t written =
      retrying_raw([&] { return ::sync_file_range(descriptor, file_offset(offset), file_offset(count), waiting); });
  return written >= 0 || nothing_to_flush(errno) ? 0 : failure_from_errno();
}

CallResult LinuxFileSystem::flush(int descriptor) {
  if (retrying_raw([&] { return ::fdatasync(descriptor); }) < 0 && !nothing_to_flush(errno)) {
    return failure_from_errno();
  }
  const auto created = created_in_.find(descriptor);
  return created == created_in_.end() ? 0 : flush_directory(created->second);
}

CallResult LinuxFileSystem::close(int descriptor) {
  created_in_.erase(descriptor);
  opened_.erase(descriptor);
  // Linux releases the descriptor even when close is interrupted; repeating
  // it could close a descriptor opened in the meantime.
  if (::close(descriptor) == 0 || errno == EINTR) return 0;
  return failure_from_errno();
}

CallResult LinuxFileSystem::list_directory(const std::string& path, std::vector<std::string>& names) {
  DIR* const directory = ::opendir(path.c_str());
  if (directory == nullptr) return failure_from_errno();
  std::vector<std::string> found;
  for (;;) {
    errno = 0;  // readdir tells its end from a failure only by errno
    const dirent* const entry = ::readdir(directory);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") found.emplace_back(name);
  }
  const int failure = errno;
  ::closedir(directory);
  if (failure != 0) return failed(error_number_for_errno(failure), failure);
  names = std::move(found);
  return 0;
}

CallResult LinuxFileSystem::look_up(const std::string& path) {
  struct stat found {};
  return retrying([&] { return ::fstatat(AT_FDCWD, path.c_str(), &found, AT_SYMLINK_NOFOLLOW); });
}

CallResult LinuxFileSystem::remove(const std::string& path) {
  return retrying([&] { return ::unlink(path.c_str()); });
}

CallResult LinuxFileSystem::entry_status(const std::string& path, FileStatus& status) {
  struct stat found {};
  const CallResult result = retrying([&] { return ::stat(path.c_str(), &found); });
  if (result < 0) return result;
  status = FileStatus{};
  status.type = type_of(found.st_mode);
  status.size = static_cast<std::uint64_t>(found.st_size);
  status.allocated = static_cast<std::uint64_t>(found.st_blocks) * 512;
  status.identity = FileIdentity{static_cast<std::uint64_t>(found.st_dev), static_cast<std::uint64_t>(found.st_ino)};
  return 0;
}

CallResult LinuxFileSystem::free_space(int descriptor) {
  struct statvfs found {};
  if (retrying_raw([&] { return ::fstatvfs(descriptor, &found); }) < 0) return failure_from_errno();
  const std::uint64_t blocks = ::geteuid() == 0 ? found.f_bfree : found.f_bavail;
  return static_cast<CallResult>(blocks * found.f_frsize);
}

CallResult LinuxFileSystem::can_share_blocks(int descriptor) {
  constexpr long xfs_magic = 0x58465342;
  constexpr long btrfs_magic = 0x9123683E;
  const auto opened = opened_.find(descriptor);
  if (opened != opened_.end() && opened->second.can_share) return *opened->second.can_share ? 1 : 0;
  struct statfs found {};
  if (retrying_raw([&] { return ::fstatfs(descriptor, &found); }) < 0) return 0;
  const long type = static_cast<long>(found.f_type);
  const bool can_share = type == xfs_magic || type == btrfs_magic;
  if (opened != opened_.end()) opened->second.can_share = can_share;
  return can_share ? 1 : 0;
}

Reason LinuxFileSystem::failure_reason(CallResult failure) const {
  if (failure >= 0 || last_system_failure.result != failure) return Reason::none;
  return last_system_failure.reason;
}

}  // namespace linkweft
