#include "host/windows/reserved_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "files/file_names.h"

namespace linkweft {

namespace {

constexpr std::array<std::string_view, 5> console_and_ports = {"CON", "PRN", "AUX", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> numbered_ports = {"COM", "LPT"};
// The digits 0-9, and the superscripts 1, 2 and 3 in UTF-8.
constexpr std::array<std::string_view, 13> port_numbers = {"0", "1", "2", "3",        "4",        "5",       "6",
                                                           "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // A drive letter without a slash after it ("C:nul").
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  return path;
}

std::string_view base_name(std::string_view component) {
  component = component.substr(0, component.find_first_of(".:"));
  const std::size_t last = component.find_last_not_of(' ');
  return component.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

bool is_numbered_port(std::string_view name) {
  return std::any_of(numbered_ports.begin(), numbered_ports.end(), [name](std::string_view port) {
    return name.starts_with(port) &&
           std::find(port_numbers.begin(), port_numbers.end(), name.substr(port.size())) != port_numbers.end();
  });
}

}  // namespace

ReservedName reserved_name_in(std::string_view path) {
  const std::string name = capitalised(base_name(last_component(path)));
  if (name == "NUL") return ReservedName::null_device;
  const bool console_or_port =
      std::find(console_and_ports.begin(), console_and_ports.end(), name) != console_and_ports.end();
  return console_or_port || is_numbered_port(name) ? ReservedName::other_device : ReservedName::none;
}

}  // namespace linkweft
