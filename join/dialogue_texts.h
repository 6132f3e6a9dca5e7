#pragma once
// The fixed texts of the dialogue, byte for byte. Their
// lengths shape the screen: the help text is three 80-column rows, the source
// prompt exactly one.

#include <string_view>

namespace linkweft::texts {

inline constexpr std::string_view title_line = "                                 LINKWEFT  1.0";
inline constexpr std::string_view author_line = "written by LINKWEFT devs";
inline constexpr std::string_view email_line = "e-mail: lw@example.invalid";
inline constexpr std::string_view web_line = "web: https://linkweft.example.org/joiner";
inline constexpr std::string_view help_text =
    "WHAT'S FOR? If you have a lot of single files and you want them to be chained "
    "inyour own progressive order , then insert the name of the destination file , and "
    "after insert the name (in the correct order) of the single files to be appended.";
inline constexpr std::string_view destination_prompt = "insert name+extention of destination file?";
inline constexpr std::string_view source_prompt =
    "insert name+ext of the file to append?(press 'enter' to close the file and exit)";
inline constexpr std::string_view closing_message = "DONE! ( see 'report.txt' file)";

static_assert(title_line.size() == 46 && author_line.size() == 24 && email_line.size() == 26 && web_line.size() == 40 &&
              help_text.size() == 240 && destination_prompt.size() == 42 && source_prompt.size() == 80 &&
              closing_message.size() == 30);

}  // namespace linkweft::texts
