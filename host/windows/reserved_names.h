#pragma once
// The names Windows keeps for its devices. In any directory, in any case,
// with or without an extension, they name no file: "nul", "C:\work\NUL.txt"
// and "Con " all stand for a device.

#include <string_view>

namespace linkweft {

enum class ReservedName {
  none,          // an ordinary file name
  null_device,   // NUL: takes every byte and reads as empty
  other_device,  // CON, AUX, PRN, COM0-COM9, LPT0-LPT9 (also with the
                 // superscript digits 1-3), CONIN$, CONOUT$
};

// The device that the last component of `path` (UTF-8, either slash)
// names: the part before its first dot or colon, trailing blanks dropped,
// compared ignoring case.
ReservedName reserved_name_in(std::string_view path);

}  // namespace linkweft
