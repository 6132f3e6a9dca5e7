#include "support/scratch_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      // Only a mount's root can be made private.
      if (errno == EINVAL)
        return std::string(
            "needs its mounts kept from the machine's, and here / is no mount point (a chroot?), which cannot "
            "be made private; run the tests where / is a mount (outside the chroot, or with the chroot's "
            "directory bind-mounted onto itself)");
      return std::string("making / private: ") + std::strerror(errno);
    }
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

WriteBackFailingDisk::WriteBackFailingDisk(std::string path, std::uint64_t backing_bytes)
    : path_(std::move(path)), backing_(path_ + "-backing") {
  if (geteuid() != 0) {
    why_not_ = "a loop-mounted file system needs root";
    return;
  }
  if (std::system("command -v mkfs.ext4 >/dev/null") != 0) {
    why_not_ = "mkfs.ext4 (Debian package e2fsprogs) is missing";
    return;
  }
  why_not_ = private_mount_namespace();
  if (!why_not_.empty()) return;
  for (const std::string& directory : {backing_, path_}) {
    if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
      why_not_ = "mkdir " + directory + ": " + std::strerror(errno);
      return;
    }
  }
  const std::string size = "size=" + std::to_string(backing_bytes);
  backing_mounted_ = mount("tmpfs", backing_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
  if (!backing_mounted_) {
    why_not_ = "mount -t tmpfs " + backing_ + ": " + std::strerror(errno);
    return;
  }
  // A loop mount clears its device when it is unmounted.
  const std::string image = backing_ + "/image";
  const std::string commands = "truncate -s 256M '" + image + "' && mkfs.ext4 -q -E nodiscard '" + image +
                               "' && mount -o loop,errors=continue '" + image + "' '" + path_ + "' 2>&1";
  mounted_ = std::system(commands.c_str()) == 0;
  if (!mounted_) why_not_ = "making ext4 on a loop device failed: " + commands;
}

WriteBackFailingDisk::~WriteBackFailingDisk() {
  if (mounted_ && umount(path_.c_str()) != 0) umount2(path_.c_str(), MNT_DETACH);
  if (backing_mounted_ && umount(backing_.c_str()) != 0) umount2(backing_.c_str(), MNT_DETACH);
}

}  // namespace linkweft::testing
