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
#include "frame/utf8.h"
#include "join/channel_numbers.h"
#include "join/dialogue_texts.h"
#include "join/plain_words.h"
#include "join/statements.h"

namespace linkweft {

namespace {

// What became of the `older` bytes a longer destination held past the
// `joined`: `cut` off, or kept.
std::string older_bytes_note(std::uint64_t joined, std::uint64_t older, bool cut) {
  const std::string bytes = counted_bytes(older, "older byte");
  const bool one = older == 1;
  if (joined == 0) {
    if (cut) return "nothing was joined; its " + bytes + (one ? " was" : " were") + " removed";
    return "nothing was joined; its " + bytes + (one ? " was left as it was" : " were left as they were");
  }
  if (cut) {
    return "cut to the " + counted_bytes(joined) + " joined, removing " + bytes +
           (joined == 1 ? " past it" : " past them");
  }
  return bytes + (one ? " remains" : " remain") + " past the " + counted_bytes(joined) + " joined";
}
constexpr int light_green = 10;
constexpr int black = 0;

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

bool Dialogue::plan(bool keys_typed) {
  planned_ = true;
  GivenReplies given = given_;
  if (given.resume && !take_record(given)) return false;
  if (!plan_replies(given, keys_typed)) return false;
  if (!record_) return true;
  plan_.close_after_given = !given_.sources.empty();
  if (!plan_.destination) plan_.destination = record_->destination;
  if (!continues_record()) return false;
  append_.resume_with(record_->counted);
  return true;
}

bool Dialogue::take_record(GivenReplies& given) {
  std::string bytes;
  const CallResult opened = files_.open(std::string(report_name), OpenMode::read_existing);
  if (opened >= 0) {
    const int descriptor = static_cast<int>(opened);
    std::string piece(std::size_t{1} << 16, '\0');
    for (CallResult got; (got = files_.read_at(descriptor, piece, bytes.size())) > 0;) {
      bytes.append(piece, 0, static_cast<std::size_t>(got));
    }
    files_.close(descriptor);
  }
  if (opened < 0) {
    remark_ = "--resume: report.txt cannot be read, so there is no join to resume";
    return false;
  }
  record_ = resume_record_of(bytes);
  if (!record_) {
    remark_ = "--resume: report.txt is no report of a join";
    return false;
  }
  if (!given.destination && given.sources.empty()) given.destination = record_->destination;
  if (!given.sources.empty()) return true;
  for (const ResumeCount& counted : record_->counted) given.sources.push_back(counted.name);
  if (record_->in_flight && !record_->in_flight->empty()) given.sources.push_back(*record_->in_flight);
  if (given.sources.empty()) return true;  // stopped before its first source
  // The first parts of a set, as a pattern took them: its first part
  // stands for the whole set again.
  if (const std::optional<SetTake> set = set_of_part(files_, given.sources.front(), {});
      set && set->match.names.size() >= given.sources.size() &&
      std::equal(given.sources.begin(), given.sources.end(), set->match.names.begin())) {
    given.sources.resize(1);
  }
  return true;
}

bool Dialogue::continues_record() {
  const ResumeRecord& record = *record_;
  if (*plan_.destination != record.destination) {
    remark_ = "--resume: report.txt is of the join into " + record.destination + ", not " + *plan_.destination;
    return false;
  }
  // The command line's own sources begin as the record's, but where they
  // are a set (one part standing for it, or its parts), whose parts are
  // held to the record as each is appended.
  const bool a_set = plan_.set_of_part || !plan_.set_names.empty();
  for (std::size_t i = 0; !a_set && i < given_.sources.size() && i < record.counted.size(); ++i) {
    if (given_.sources[i] != record.counted[i].name) {
      remark_ = "--resume: report.txt counts " + record.counted[i].name + " where the command line gives " +
                given_.sources[i];
      return false;
    }
  }
  for (const ResumeCount& counted : record.counted) {
    FileStatus status;
    if (files_.entry_status(counted.name, status) != 0) {
      remark_ = "--resume: " + counted.name + " is not there; report.txt counts " + with_thousands(counted.count) +
                " bytes of it";
      return false;
    }
    if (status.size != counted.count) {
      remark_ = "--resume: " + counted.name + " is " + with_thousands(status.size) + " bytes now; report.txt counts " +
                with_thousands(counted.count);
      return false;
    }
  }
  FileStatus destination;
  if (files_.entry_status(record.destination, destination) != 0 || destination.size < record.total()) {
    remark_ = "--resume: " + record.destination + " holds fewer than the " + with_thousands(record.total()) +
              " bytes report.txt counts";
    return false;
  }
  return true;
}

bool Dialogue::plan_replies(const GivenReplies& given, bool keys_typed) {
  plan_ = Plan{given.destination, given.sources, {}, {}};
  const std::vector<std::string>& sources = given.sources;
  std::optional<SetTake> set;
  if (sources.size() == 1) set = set_of_part(files_, sources.front(), {});
  if (sources.size() > 1) set = set_of_names(files_, sources, {});
  if (!set) return true;
  // A set that is not whole is refused at its turn.
  if (sources.size() == 1) {
    plan_.set_of_part = sources.front();
  } else if (set->take.fault) {
    plan_.set_names = sources;
  } else {
    // Each part at its prompt, in the order of their numbers; what came
    // beside them is said after DONE!.
    plan_.set_names = sources;
    plan_.sources = set->match.names;
  }
  if (plan_.destination) return true;
  // Without a destination given, the set's own name, where no file has it.
  const std::string stem = stem_of(*set, files_.directory_separators());
  if (stem.empty()) return true;
  // The destination a resumed join left is the one it goes on with.
  if (files_.look_up(stem) != 0 || (record_ && record_->destination == stem)) {
    plan_.destination = stem;
    return true;
  }
  if (!keys_typed) {
    remark_ = stem + " is there already: name the destination with -o (linkweft -o DESTINATION " + sources.front() +
              (sources.size() > 1 ? " ...)" : ")");
    return false;
  }
  remark_ = stem + " is there already, so the destination was asked for";
  return true;
}

void Dialogue::run() {
  program_start();
  if (!planned_) plan(true);
  destination_name_ = ask_destination();
  open_files(destination_name_);
  ask_sources();
  close_files(plan_.close_after_given && !plan_.sources.empty());
  take_stop_before_done();
  check_destination();
  take_stop_before_done();
  ask_final_question();
}

std::string Dialogue::ask_destination() {
  bool destination_given = plan_.destination.has_value();
  std::string destination;
  do {
    show_banner();
    if (destination_given) typing_.type(*plan_.destination);
    destination = ask_name(texts::destination_prompt, statement::destination_question);
    // A name given is the name as it is, never a field of the reply.
    if (destination_given) destination = *plan_.destination;
    destination_given = false;
  } while (destination.empty());
  const bool given = plan_.destination && destination == *plan_.destination;
  return given ? cut_file_name(destination) : found_as_given(cut_file_name(destination));
}

void Dialogue::ask_sources() {
  for (std::size_t given = 0;; ++given) {
    // The sources given, then the empty name that closes the files.
    const bool is_given = given < plan_.sources.size();
    if (is_given) typing_.type(plan_.sources[given]);
    if (given == plan_.sources.size() && given > 0 && plan_.close_after_given) typing_.type("");
    std::string source = ask_name(texts::source_prompt, statement::source_question);
    if (is_given) source = plan_.sources[given];
    if (source.empty()) {
      report_.name_source(source);
      return;
    }
    if (!is_given) {
      append_sources(source, false);
    } else if (given > 0 || !append_first_given(source)) {
      append_given(source);
    }
  }
}

bool Dialogue::append_first_given(const std::string& source) {
  check_given_sources();
  if (plan_.set_of_part) {
    if (std::optional<SetTake> set = set_of_part(files_, *plan_.set_of_part, run_files())) {
      append_take(source, set->match, set->take);
      return true;
    }
  }
  if (!plan_.set_names.empty()) {
    given_set_ = set_of_names(files_, plan_.set_names, run_files());
    if (given_set_) accept_take(given_set_->match, given_set_->take);
  }
  return false;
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
  // A drop starts the program in a folder of no concern to the user's
  // files: the report goes where the join does, and says so.
  const std::string cut = cut_file_name(destination);
  const std::string_view directory =
      given_.dropped ? split_last_component(cut, files_.directory_separators()).directory : std::string_view();
  report_.open(destination, directory);
  if (!directory.empty()) notes_.push_back(report_.path() + ": written beside the destination");
  if (const auto identity = channels_.channel_identity(channel::destination)) {
    verification_.destination_opened(cut_file_name(destination), *identity,
                                     channels_.same_file(channel::destination, channel::report));
  }
}

void Dialogue::append_given(const std::string& name) {
  if (given_set_) {
    const std::vector<std::string>& parts = given_set_->match.names;
    const auto part = std::find(parts.begin(), parts.end(), name);
    if (part != parts.end()) {
      verification_.before_appending();
      report_.name_source(name);
      verification_.source_starting(name, channels_.channel_position(channel::destination), false);
      append_.append_part(name, given_set_->match.statuses[part - parts.begin()].identity);
      verification_.source_appended(channels_.channel_position(channel::destination));
      return;
    }
  }
  append_sources(name, true);
}

std::string Dialogue::found_as_given(const std::string& name) {
  if (files_.look_up(name) == 0) return name;
  // A path a terminal pasted for a file dragged into it.
  if (const std::optional<std::string> dropped = unquoted_drop(name)) {
    if (files_.look_up(*dropped) == 0) return *dropped;
  }
  return name;
}

std::vector<FileIdentity> Dialogue::run_files() {
  std::vector<FileIdentity> excluded;
  for (const int open : {channel::destination, channel::report}) {
    if (const auto identity = channels_.channel_identity(open)) excluded.push_back(*identity);
  }
  return excluded;
}

void Dialogue::append_sources(const std::string& reply, bool given) {
  const std::string name = cut_file_name(reply);
  if (!is_pattern(files_, name)) {
    append_source(given ? reply : found_as_given(reply), given);
    return;
  }
  PatternMatch match = match_pattern(files_, name, run_files());
  const Take take = match.error_number == 0 ? take_splits(match) : Take{};
  append_take(reply, match, take);
}

void Dialogue::check_given_sources() {
  for (const std::string& source : given_.sources) {
    const std::string name = cut_file_name(source);
    if (device_named(name) != DeviceName::none) continue;
    if (is_pattern(files_, name)) {
      if (match_pattern(files_, name, run_files()).error_number == error::file_not_found) {
        refuse_source(source, error::file_not_found, std::string(reason_words(Reason::no_file_fits_pattern)));
      }
      continue;
    }
    FileStatus status;
    if (files_.entry_status(resolve_name_case(files_, name), status) != 0) {
      refuse_source(source, error::file_not_found, "no such file; a source named on the command line is never made");
    }
  }
}

void Dialogue::refuse_source(const std::string& named, int error_number, std::string words) {
  refuse_before_first_byte(named, error_number, named, std::move(words));
}

void Dialogue::refuse_before_first_byte(const std::string& reported, int error_number, std::string subject,
                                        std::string words) {
  report_.name_source(reported);
  enter_statement(statement::open_source);
  const bool made_and_empty = channels_.channel_created(channel::destination) &&
                              channels_.channel_length(channel::destination) == 0 &&
                              !channels_.same_file(channel::destination, channel::report);
  if (made_and_empty) {
    channels_.close_channel(channel::destination);
    files_.remove(resolve_name_case(files_, destination_name_));
  }
  raise_fatal_error(error_number, std::move(subject), std::move(words));
}

void Dialogue::append_take(const std::string& reply, PatternMatch match, Take take) {
  if (match.error_number != 0) {
    // As a source that fails to open: the reply ends the report. A name
    // no reply could give is said, never written there as it is.
    report_.name_source(reply);
    enter_statement(statement::open_source);
    if (match.error_number == error::bad_file_name) {
      raise_fatal_error(match.error_number, match.refused,
                        "its name " + std::string(reason_words(text_fault(match.refused))));
    }
    if (match.error_number == error::file_not_found) {
      raise_fatal_error(match.error_number, reply, std::string(reason_words(Reason::no_file_fits_pattern)));
    }
    raise_fatal_error(match.error_number);
  }
  take_missing_parts(match, take);
  accept_take(match, take);
  // The parts show one progress, however the appending ends.
  std::uint64_t total = 0;
  for (const FileStatus& part : match.statuses) total += part.size;
  if (match.names.size() > 1) append_.begin_set(match.names.size(), total);
  struct SetEnds {
    AppendLoop& append;
    ~SetEnds() { append.end_set(); }
  } const set_ends{append_};
  for (std::size_t i = 0; i < match.names.size(); ++i) {
    // A break between parts is taken as at the question each part would
    // have had of its own.
    take_pending_termination();
    if (break_pending()) take_break();
    report_.name_source(match.names[i]);
    verification_.source_starting(match.names[i], channels_.channel_position(channel::destination), false);
    if (rebuilt_.contains(match.names[i])) {
      append_.append_missing(match.statuses[i].size);
    } else {
      append_.append_part(match.names[i], match.statuses[i].identity);
    }
    verification_.source_appended(channels_.channel_position(channel::destination));
  }
}

void Dialogue::take_missing_parts(PatternMatch& match, Take& take) {
  if (take.splits.size() != 1) return;
  const std::vector<Verification::Rebuilt> missing =
      verification_.parts_to_rebuild(match.directory, take.splits.front(), match.entries);
  if (missing.empty()) return;
  // In their places among the parts, as if there, of the lengths the
  // index gives them.
  std::vector<std::pair<std::string, FileStatus>> parts;
  for (std::size_t i = 0; i < match.names.size(); ++i) parts.emplace_back(match.names[i], match.statuses[i]);
  for (const Verification::Rebuilt& part : missing) {
    FileStatus status;
    status.size = part.length;
    parts.emplace_back(part.part, status);
    match.entries.push_back(part.part.substr(match.directory.size()));
    rebuilt_.insert(part.part);
  }
  std::stable_sort(parts.begin(), parts.end(),
                   [](const auto& a, const auto& b) { return natural_less(a.first, b.first); });
  match.names.clear();
  match.statuses.clear();
  for (auto& [name, status] : parts) {
    match.names.push_back(std::move(name));
    match.statuses.push_back(status);
  }
  std::vector<std::string> left_out = std::move(take.left_out);
  take = take_splits(match);
  take.left_out = std::move(left_out);
}

void Dialogue::accept_take(const PatternMatch& match, const Take& take) {
  // Nothing of a set that is not whole is appended: the part at fault ends
  // the report, as a source that fails to open.
  if (take.fault) refuse_source(take.fault->name, take.fault->error_number, words_for(*take.fault));
  check_room_for(match, take.splits);
  left_out_.insert(left_out_.end(), take.left_out.begin(), take.left_out.end());
  verification_.before_appending(match.directory, &match.entries);
  const bool whole = take.splits.size() == 1 && take.splits.front().members.size() == match.names.size() &&
                     holds_every_part(take.splits.front(), match.entries);
  for (const NameSet& split : take.splits) {
    std::vector<std::string> parts;
    for (const std::size_t member : split.members) parts.push_back(match.names[member]);
    if (const auto missing = verification_.split_taken(match.directory, split, parts, match.entries, whole)) {
      refuse_source(missing->part, error::file_not_found, "is named in " + missing->proof + " but is not there");
    }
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
  refuse_before_first_byte(
      match.names.front(), error::disk_full, destination_name_,
      "the set needs " + counted_bytes(end - length) + " more, its disk has " + counted_bytes(*free) + " free");
}

void Dialogue::append_source(const std::string& name, bool given) {
  verification_.before_appending();
  report_.name_source(name);
  verification_.source_starting(name, channels_.channel_position(channel::destination), true);
  if (given) {
    append_.append_named(name);
  } else if (append_.append(name)) {
    notes_.push_back(cut_file_name(name) + ": not found, created empty");
  }
  verification_.source_appended(channels_.channel_position(channel::destination));
}

void Dialogue::close_files(bool cut_to_the_join) {
  enter_statement(statement::close_destination);
  const std::uint64_t joined = channels_.channel_position(channel::destination);
  const std::uint64_t length = channels_.channel_length(channel::destination);
  // A stretch that the disk takes well within a tenth of a second, so that
  // a stop during the flush is taken at once.
  constexpr std::uint64_t stretch = std::uint64_t{8} << 20;
  channels_.write_out_channel(channel::destination, stretch, take_stop_before_done);
  if (length > joined && cut_to_the_join) {
    // A destination the command line named ends as exactly its sources,
    // once they are on the disk.
    channels_.flush_channel(channel::destination);
    channels_.cut_channel(channel::destination, joined);
    notes_.push_back(destination_name_ + ": " + older_bytes_note(joined, length - joined, true));
  } else if (length > joined) {
    // The destination is never shortened: what an older, longer one held
    // past the join stays, and is said.
    notes_.push_back(destination_name_ + ": " + older_bytes_note(joined, length - joined, false));
  }
  channels_.close_channel(channel::destination);
  report_.close();
}

void Dialogue::check_destination() {
  enter_statement(statement::check_destination);
  for (std::string& line : verification_.check()) notes_.push_back(std::move(line));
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
