#include "support/scratch_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linkweft::testing {

ScratchMount::ScratchMount(std::string path, std::uint64_t size_bytes) : path_(std::move(path)) {
  if (geteuid() != 0) {
    why_not_ = "mounting a tmpfs needs root";
    return;
  }
  if (mkdir(path_.c_str(), 0755) != 0 && errno != EEXIST) {
    why_not_ = "mkdir " + path_ + ": " + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(size_bytes);
  mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_) why_not_ = "mount -t tmpfs " + path_ + ": " + std::strerror(errno);
}

ScratchMount::~ScratchMount() {
  if (mounted_ && umount(path_.c_str()) != 0) umount2(path_.c_str(), MNT_DETACH);
}

std::uint64_t ScratchMount::free_bytes() const {
  struct statvfs status {};
  if (statvfs(path_.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

namespace {

// Why this process cannot have a mount namespace of its own, or "".
std::string private_mount_namespace() {
  static const std::string refusal = [] {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    // Mounts made here must not propagate back to the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("making / private: ") + std::strerror(errno);
    return std::string();
  }();
  return refusal;
}

}  // namespace

ReadOnlyView::ReadOnlyView(const std::string& source, std::string path) : path_(std::move(path)) {
  if (geteuid() != 0) {
    why_not_ = "a read-only bind mount needs root";
    return;
  }
  why_not_ = private_mount_namespace();
  if (!why_not_.empty()) return;
  if (mkdir(path_.c_str(), 0755) != 0 && errno != EEXIST) {
    why_not_ = "mkdir " + path_ + ": " + std::strerror(errno);
    return;
  }
  if (mount(source.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_not_ = "mount --bind " + source + " " + path_ + ": " + std::strerror(errno);
    return;
  }
  mounted_ = mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  if (!mounted_) {
    why_not_ = "mount -o remount,ro,bind " + path_ + ": " + std::strerror(errno);
    umount2(path_.c_str(), MNT_DETACH);
  }
}

ReadOnlyView::~ReadOnlyView() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace linkweft::testing
