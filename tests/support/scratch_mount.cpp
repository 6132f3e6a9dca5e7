#include "support/scratch_mount.h"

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

}  // namespace linkweft::testing
