#include "join/dialogue.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "files/dropped_names.h"
#include "files/file_names.h"
#include "files/name_patterns.h"
#include "files/name_search.h"
#include "files/name_sets.h"
#include "frame/arithmetic.h"
#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "frame/program_start.h"
#include "join/channel_numbers.h"
#include "join/dialogue_texts.h"
#include "join/statements.h"

namespace linkweft {

namespace {
constexpr int light_green = 10;
constexpr int black = 0;

// `names`, one after another: "a, b, c".
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// What keeps a set from being joined, in words.
std::string words_for(const TakeFault& fault) {
  switch (fault.error_number) {
    case error::file_not_found: return "a part of the set is missing";
    case error::media_error: return "a part of the set is shorter than the others";
    default: return "the destination is a part of the set";
  }
}
}  // namespace

NameCompletions FileNameCompletion::complete(std::string_view typed) {
  NameChoices choices = complete_name(files_, typed);
  return NameCompletions{std::move(choices.names), std::move(choices.common)};
}

Dialogue::Dialogue(ScreenWriter& screen, LineReader& reader, ReplyTyping& typing, const GivenReplies& given,
                   Channels& channels, Report& report, AppendLoop& append, FileSystem& files,
                   Verification& verification)
    : screen_(screen),
      reader_(reader),
      typing_(typing),
      given_(given),
      channels_(channels),
      report_(report),
      append_(append),
      files_(files),
      verification_(verification),
      completion_(files) {}

void Dialogue::run() {
  program_start();
  const Plan plan = plan_for(given_);
  bool destination_typed = false;
  std::string destination;
  do {
    show_banner();
    if (plan.destination && !destination_typed) typing_.type(as_keyed(*plan.destination));
    destination_typed = true;
    destination = ask_name(texts::destination_prompt, statement::destination_question);
  } while (destination.empty());

  destination_name_ = found_as_given(cut_file_name(destination));
  open_files(destination_name_);
  for (std::size_t given = 0;; ++given) {
    // The sources given, then the empty name that closes the files.
    if (given < plan.sources.size()) typing_.type(as_keyed(plan.sources[given]));
    if (given == plan.sources.size() && given > 0) typing_.type("");
    const std::string source = ask_name(texts::source_prompt, statement::source_question);
    if (source.empty()) {
      report_.name_source(source);
      break;
    }
    if (plan.whole_set_of && given == 0 && source == *plan.whole_set_of) {
      append_set_of(source);
    } else {
      append_sources(source);
    }
  }
  close_files();
  check_destination();
  ask_final_question();
}

void Dialogue::show_banner() {
  screen_.set_colour(light_green, black, std::nullopt);
  screen_.clear_screen();
  for (const std::string_view line : {texts::title_line, texts::author_line, texts::email_line, texts::web_line}) {
    screen_.print_item(line);
    screen_.new_line();
  }
  screen_.new_line();
  screen_.new_line();
  screen_.print_item(texts::help_text);
  for (int i = 0; i < 3; ++i) screen_.new_line();
}

std::string Dialogue::ask_name(std::string_view prompt, const statement::Question& question) {
  enter_statement(question.prompt);
  reader_.read_reply(prompt, &completion_);
  enter_statement(question.field);
  std::string name = reader_.take_text_field();
  enter_statement(question.assignment);
  return name;
}

void Dialogue::open_files(const std::string& destination) {
  enter_statement(statement::open_destination);
  channels_.open_channel(destination, 'B', channel::destination, channel::record_length);
  report_.open(destination);
  if (const auto identity = channels_.channel_identity(channel::destination)) {
    verification_.destination_opened(cut_file_name(destination), *identity,
                                     channels_.same_file(channel::destination, channel::report));
  }
}

Dialogue::Plan Dialogue::plan_for(const GivenReplies& given) {
  Plan plan{given.destination, given.sources, std::nullopt};
  if (given.sources.size() != 1) return plan;
  const std::string& part = given.sources.front();
  const std::optional<SetOfPart> set = set_of_part(part, {});
  if (!set) return plan;
  plan.whole_set_of = part;
  // Without a destination given, the set's own name, where no file has it.
  const NameParts parts = split_last_component(part, files_.directory_separators());
  const std::string stem = std::string(parts.directory) + set_stem(*part_number(parts.last));
  if (!plan.destination && !set_stem(*part_number(parts.last)).empty() && files_.look_up(stem) != 0) {
    plan.destination = stem;
  }
  return plan;
}

std::optional<Dialogue::SetOfPart> Dialogue::set_of_part(const std::string& part,
                                                         std::span<const FileIdentity> excluded) {
  const NameParts parts = split_last_component(part, files_.directory_separators());
  const std::optional<PartNumber> number = part_number(parts.last);
  if (!number || is_pattern(files_, part)) return std::nullopt;
  // Every file whose name begins as the part's does, then only the set's.
  SetOfPart set{match_pattern(files_, std::string(parts.directory) + std::string(number->before) + "*", excluded), {}};
  if (set.match.error_number != 0) return std::nullopt;
  set.take = take_splits(set.match);
  for (const NameSet& split : set.take.splits) {
    const bool holds_it = std::any_of(split.members.begin(), split.members.end(),
                                      [&](std::size_t member) { return set.match.names[member] == part; });
    if (!holds_it) continue;
    std::vector<std::string> names;
    std::vector<FileStatus> statuses;
    NameSet alone = split;
    for (std::size_t i = 0; i < split.members.size(); ++i) {
      names.push_back(set.match.names[split.members[i]]);
      statuses.push_back(set.match.statuses[split.members[i]]);
      alone.members[i] = i;
    }
    set.match.names = std::move(names);
    set.match.statuses = std::move(statuses);
    set.take.splits = {std::move(alone)};
    return set;
  }
  return std::nullopt;
}

std::string Dialogue::as_keyed(const std::string& name) {
  // The reply's field would stop at a comma and pass over leading blanks;
  // between double quotes it is the name as it is.
  const bool plain = name.find(',') == std::string::npos && !name.starts_with(' ') && !name.starts_with('"');
  return plain ? name : "\"" + name + "\"";
}

std::string Dialogue::found_as_given(const std::string& name) {
  if (files_.look_up(name) == 0) return name;
  // A path a terminal pasted for a file dragged into it.
  if (const std::optional<std::string> dropped = unquoted_drop(name)) {
    if (files_.look_up(*dropped) == 0) return *dropped;
  }
  return name;
}

void Dialogue::append_set_of(const std::string& part) {
  std::optional<SetOfPart> set = set_of_part(part, run_files());
  if (!set) {
    // Gone, or no longer a set, since the plan was made: as any source.
    append_sources(part);
    return;
  }
  append_take(part, set->match, set->take);
}

std::vector<FileIdentity> Dialogue::run_files() {
  std::vector<FileIdentity> excluded;
  for (const int open : {channel::destination, channel::report}) {
    if (const auto identity = channels_.channel_identity(open)) excluded.push_back(*identity);
  }
  return excluded;
}

void Dialogue::append_sources(const std::string& reply) {
  const std::string name = cut_file_name(reply);
  if (!is_pattern(files_, name)) {
    append_source(found_as_given(reply));
    return;
  }
  PatternMatch match = match_pattern(files_, name, run_files());
  const Take take = match.error_number == 0 ? take_splits(match) : Take{};
  append_take(reply, match, take);
}

void Dialogue::append_take(const std::string& reply, const PatternMatch& match, const Take& take) {
  // A name no reply could give is never written into the report as it is.
  if (match.error_number == error::bad_file_name) {
    enter_statement(statement::open_source);
    raise_fatal_error(match.error_number, match.refused, "a name that is not plain text");
  }
  if (match.error_number != 0) {
    // As a source that fails to open: the reply ends the report.
    report_.name_source(reply);
    enter_statement(statement::open_source);
    raise_fatal_error(match.error_number);
  }
  // Nothing of a set that is not whole is appended: the part at fault ends
  // the report, as a source that fails to open.
  if (take.fault) {
    report_.name_source(take.fault->name);
    enter_statement(statement::open_source);
    raise_fatal_error(take.fault->error_number, take.fault->name, words_for(*take.fault));
  }
  check_room_for(match, take.splits);
  left_out_.insert(left_out_.end(), take.left_out.begin(), take.left_out.end());
  verification_.before_appending(match.directory, &match.entries);
  if (take.splits.size() == 1 && take.splits.front().members.size() == match.names.size() &&
      holds_every_part(take.splits.front(), match.entries)) {
    const NameParts parts = split_last_component(match.names.front(), files_.directory_separators());
    verification_.set_taken(parts.directory, set_stem(*part_number(parts.last)), match.entries, match.names.size());
  }
  // The parts show one progress, however the appending ends.
  std::uint64_t total = 0;
  for (const FileStatus& part : match.statuses) total += part.size;
  if (match.names.size() > 1) append_.begin_set(match.names.size(), total);
  struct SetEnds {
    AppendLoop& append;
    ~SetEnds() { append.end_set(); }
  } const set_ends{append_};
  for (const std::string& part : match.names) {
    // A break between parts is taken as at the question each part would
    // have had of its own.
    take_pending_termination();
    if (break_pending()) take_break();
    report_.name_source(part);
    append_.append_part(part);
    verification_.source_appended(part);
  }
}

// A set whose bytes past the destination's end cannot fit on its file
// system ends the run before its first byte, not when the disk fills; but
// where the parts' blocks can be shared it takes no room of its own.
void Dialogue::check_room_for(const PatternMatch& match, const std::vector<NameSet>& sets) {
  const std::optional<FileIdentity> destination = channels_.channel_identity(channel::destination);
  if (!destination || sets.empty()) return;
  std::uint64_t bytes = 0;
  bool shareable = channels_.can_share_blocks(channel::destination);
  for (const FileStatus& part : match.statuses) {
    // A hole stays a hole past the destination's end.
    bytes += part.allocated > 0 ? std::min(part.size, part.allocated) : part.size;
    shareable = shareable && part.identity.device == destination->device;
  }
  const std::uint64_t end = channels_.channel_position(channel::destination) + bytes;
  const std::uint64_t length = channels_.channel_length(channel::destination);
  if (shareable || end <= length) return;
  const std::optional<std::uint64_t> free = channels_.free_space(channel::destination);
  if (!free || end - length <= *free) return;
  report_.name_source(match.names.front());
  enter_statement(statement::open_source);
  raise_fatal_error(
      error::disk_full, destination_name_,
      "the set needs " + std::to_string(end - length) + " bytes more, its disk has " + std::to_string(*free) + " free");
}

void Dialogue::append_source(const std::string& name) {
  verification_.before_appending();
  report_.name_source(name);
  if (append_.append(name)) notes_.push_back(cut_file_name(name) + ": not found, created empty");
  verification_.source_appended(name);
}

void Dialogue::close_files() {
  enter_statement(statement::close_destination);
  // The destination is never shortened: what an older, longer one held past
  // the join stays, and is said.
  const std::uint64_t joined = channels_.channel_position(channel::destination);
  const std::uint64_t length = channels_.channel_length(channel::destination);
  if (length > joined) {
    notes_.push_back(destination_name_ + ": " + std::to_string(length - joined) + " older bytes remain past the " +
                     std::to_string(joined) + " joined");
  }
  channels_.close_channel(channel::destination);
  report_.close();
}

void Dialogue::check_destination() {
  enter_statement(statement::check_destination);
  if (std::optional<std::string> line = verification_.check()) notes_.push_back(std::move(*line));
  if (!left_out_.empty()) notes_.push_back("left out beside the set: " + joined(left_out_));
}

void Dialogue::ask_final_question() {
  screen_.new_line();
  screen_.print_item(texts::closing_message);
  reached_done_ = true;
  screen_.new_line();
  for (const std::string& note : notes_) {
    screen_.print_item(note);
    screen_.new_line();
  }
  enter_statement(statement::closing_prompt);
  reader_.read_reply("");
  enter_statement(statement::closing_field);
  const long double answer = reader_.take_number_field();
  enter_statement(statement::store_closing_number);
  store_single(answer);
}

}  // namespace linkweft
