#include "host/shared/descriptor_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace linkweft {

bool DescriptorLines::write_line(std::string_view line) {
  const std::string whole = std::string(line) + '\n';
  // A reader that went away makes EPIPE (SIGPIPE is ignored): then no more.
  for (std::size_t done = 0; done < whole.size();) {
    const ssize_t written = ::write(descriptor_, whole.data() + done, whole.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool DescriptorLines::is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

}  // namespace linkweft
