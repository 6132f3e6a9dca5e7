#include "join/given_replies.h"

#include "frame/utf8.h"

namespace linkweft {

void ReplyTyping::type(std::string_view reply) {
  for (const char32_t character : decoded_utf8(reply)) typed_.push_back(Keystroke{character, 0});
  typed_.push_back(enter_key);
}

std::optional<Keystroke> ReplyTyping::wait_key() {
  if (typed_.empty()) return keyboard_.wait_key();
  const Keystroke key = typed_.front();
  typed_.pop_front();
  return key;
}

void ReplyTyping::discard_typeahead() {
  typed_.clear();
  keyboard_.discard_typeahead();
}

}  // namespace linkweft
