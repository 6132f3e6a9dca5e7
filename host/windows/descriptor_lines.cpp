#include "host/shared/descriptor_lines.h"

#include <io.h>

#include <string>

namespace linkweft {

bool DescriptorLines::write_line(std::string_view line) {
  const std::string whole = std::string(line) + '\n';
  for (std::size_t done = 0; done < whole.size();) {
    const int written = _write(descriptor_, whole.data() + done, static_cast<unsigned int>(whole.size() - done));
    if (written <= 0) return false;  // the reader went away
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool DescriptorLines::is_open(int descriptor) { return _get_osfhandle(descriptor) != -1; }

}  // namespace linkweft
