#pragma once
// The replies the command line gives the dialogue (linkweft -o whole part1
// part2): each typed at its prompt as if keyed, before any key of the
// keyboard's, so that the screen, the report and the statuses are those of
// a dialogue typed by hand. Keys typed meanwhile wait their turn.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_source.h"

namespace linkweft {

struct GivenReplies {
  // The destination's name; nothing leaves the destination prompt to the
  // keyboard (or to the set of a part given alone, dialogue.h).
  std::optional<std::string> destination;
  // The sources' names (or patterns), in order; when there are any, the
  // empty name that closes the files follows them.
  std::vector<std::string> sources;
  // The sources came by a drop on the program, which then starts in a
  // folder of no concern to the user's files: report.txt goes beside the
  // destination.
  bool dropped = false;
  // --resume: the run continues the join report.txt records (resume.h),
  // whose replies stand for those not given.
  bool resume = false;
};

// The keys of the replies typed so far, then the keyboard's.
class ReplyTyping final : public KeySource {
 public:
  explicit ReplyTyping(KeySource& keyboard) : keyboard_(keyboard) {}

  // `reply` (UTF-8) and Enter, to be handed out before any other key.
  void type(std::string_view reply);

  std::optional<Keystroke> wait_key() override;
  // The replies not yet taken go too, with the keyboard's keys.
  void discard_typeahead() override;

 private:
  KeySource& keyboard_;
  std::deque<Keystroke> typed_;
};

}  // namespace linkweft
