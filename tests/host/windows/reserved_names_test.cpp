/*
 * Runs reserved_name_in over a table of paths and checks whether each names the null device,
 * another device or neither. The rows fix the rules: the last component of the path decides, case
 * does not matter, and an extension, a trailing colon or blanks before the dot do not hide a
 * device name.
 */
#include "host/windows/reserved_names.h"

#include <gtest/gtest.h>

#include <string>

namespace linkweft {
namespace {

struct NameCase {
  const char* path;
  ReservedName reserved;
};

// COM and LPT need exactly one digit after them, and a superscript digit counts: the bytes C2 B9
// are a superscript one in UTF-8, while C2 B4 is an accent and gives none. COM alone and COM10 are
// ordinary names.
constexpr NameCase name_table[] = {
    {"NUL", ReservedName::null_device},
    {"nul", ReservedName::null_device},
    {"Nul.txt", ReservedName::null_device},
    {"NUL.tar.gz", ReservedName::null_device},
    {"NUL  .txt", ReservedName::null_device},
    {"nul:", ReservedName::null_device},
    {"C:\\work\\nul", ReservedName::null_device},
    {"missing/dir/NUL", ReservedName::null_device},
    {"C:nul", ReservedName::null_device},
    {"CON", ReservedName::other_device},
    {"con.txt", ReservedName::other_device},
    {"Prn", ReservedName::other_device},
    {"aux.dat", ReservedName::other_device},
    {"COM1", ReservedName::other_device},
    {"com9.log", ReservedName::other_device},
    {"COM0", ReservedName::other_device},
    {"LPT1", ReservedName::other_device},
    {"lpt3:", ReservedName::other_device},
    {"dir\\LPT9.txt", ReservedName::other_device},
    {"COM\xC2\xB9", ReservedName::other_device},
    {"LPT\xC2\xB3.txt", ReservedName::other_device},
    {"CONIN$", ReservedName::other_device},
    {"conout$", ReservedName::other_device},
    // Names that only look like one.
    {"NULL", ReservedName::none},
    {"nul1", ReservedName::none},
    {" NUL", ReservedName::none},
    {"_nul", ReservedName::none},
    {"CONSOLE", ReservedName::none},
    {"COM", ReservedName::none},
    {"COM10", ReservedName::none},
    {"LPT\xC2\xB4", ReservedName::none},
    {"nul\\file", ReservedName::none},
    {"con/report.txt", ReservedName::none},
    {"report.txt", ReservedName::none},
    {"", ReservedName::none},
    {".", ReservedName::none},
    {"dir\\", ReservedName::none},
};

TEST(ReservedNames, NameTheirDevicesOnly) {
  for (const NameCase& row : name_table) {
    // Prints the path on a mismatch, because the rows share this one check.
    EXPECT_EQ(reserved_name_in(row.path), row.reserved) << '"' << row.path << '"';
  }
}

}  // namespace
}  // namespace linkweft
