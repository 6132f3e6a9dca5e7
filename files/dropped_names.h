#pragma once
// A name as a terminal pastes a file dragged into it: quoted for a shell
// ('/home/me/My Films/film.mkv.001', /home/me/My\ Films/film.mkv.001,
// "/home/me/My Films/film.mkv.001"), often with one blank after it. Pure.

#include <optional>
#include <string>
#include <string_view>

namespace linkweft {

// `reply` with a shell's quoting undone, read as one word: single quotes
// around text taken as it is, double quotes around text in which a
// backslash keeps \, ", $ and ` as they are, a backslash elsewhere keeping
// the character after it, and one blank after the word dropped. Nothing
// when `reply` holds no quoting to undo, or is no single word (a quote
// left open, a blank outside quotes).
std::optional<std::string> unquoted_drop(std::string_view reply);

}  // namespace linkweft
