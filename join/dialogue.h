#pragma once
// The dialogue driver: banner, destination question, the loop over sources,
// the closing message and the last question. Tab completes the names asked
// for from `files`; a source reply that is a pattern (name_search.h) is
// joined as the files it matches, each as if its name had been the reply,
// once its sets are found whole (name_sets.h). After DONE! a line or more
// may say what the run did quietly (a missing source made empty, older
// bytes left past the join), how the check against a checksum file went
// (verification.h) and what was left out beside a set.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_reader.h"
#include "console/name_completion.h"
#include "console/screen_writer.h"
#include "files/channels.h"
#include "files/file_system.h"
#include "files/name_search.h"
#include "files/name_sets.h"
#include "join/append_loop.h"
#include "join/given_replies.h"
#include "join/report.h"
#include "join/statements.h"
#include "join/verification.h"

namespace linkweft {

// The names the file system completes a reply to.
class FileNameCompletion final : public NameCompletion {
 public:
  explicit FileNameCompletion(FileSystem& files) : files_(files) {}
  NameCompletions complete(std::string_view typed) override;

 private:
  FileSystem& files_;
};

class Dialogue {
 public:
  // The replies `given` are typed through `typing`, the key source of
  // `reader`.
  Dialogue(ScreenWriter& screen, LineReader& reader, ReplyTyping& typing, const GivenReplies& given, Channels& channels,
           Report& report, AppendLoop& append, FileSystem& files, Verification& verification);

  // Runs the whole dialogue once; returns after the last reply. Failures and
  // breaks leave it by exception to the frame.
  void run();

  // Whether the files were closed and DONE! shown: the join is complete.
  bool reached_done() const { return reached_done_; }
  // The destination as typed (cut); empty before it was asked.
  const std::string& destination_name() const { return destination_name_; }

 private:
  // The replies to type: the given ones, but where one part of a set was
  // given alone, the whole set is taken for it, and the set's name is the
  // destination when none was given and no file has that name.
  struct Plan {
    std::optional<std::string> destination;
    std::vector<std::string> sources;
    std::optional<std::string> whole_set_of;
  };
  Plan plan_for(const GivenReplies& given);
  // The split that `part`, given alone, is a part of, with what came beside
  // it: the match holds its parts only. Nothing when it is no part of one.
  struct SetOfPart {
    PatternMatch match;
    Take take;
  };
  std::optional<SetOfPart> set_of_part(const std::string& part, std::span<const FileIdentity> excluded);
  // A name as its reply is to be keyed, for the reply's field to give it.
  static std::string as_keyed(const std::string& name);
  // `name`, or the file a terminal's drop quoting of it names.
  std::string found_as_given(const std::string& name);
  // Appends the whole set that `part` is a part of.
  void append_set_of(const std::string& part);
  // Appends what a pattern, the `reply`, took, as `take` says of its sets,
  // once they are whole.
  void append_take(const std::string& reply, const PatternMatch& match, const Take& take);
  // The run's own files, which no pattern takes.
  std::vector<FileIdentity> run_files();
  void show_banner();
  std::string ask_name(std::string_view prompt, const statement::Question& question);
  void open_files(const std::string& destination);
  // Appends the source, or every part of a pattern.
  void append_sources(const std::string& reply);
  void append_source(const std::string& name);
  // `sets`: those among the match's names.
  void check_room_for(const PatternMatch& match, const std::vector<NameSet>& sets);
  void close_files();
  // The check against a checksum file, whose line joins the notes.
  void check_destination();
  void ask_final_question();

  ScreenWriter& screen_;
  LineReader& reader_;
  ReplyTyping& typing_;
  const GivenReplies& given_;
  Channels& channels_;
  Report& report_;
  AppendLoop& append_;
  FileSystem& files_;
  Verification& verification_;
  FileNameCompletion completion_;
  // What the run did quietly, and the check's outcome: lines shown after
  // DONE!, in the dialogue's own style.
  std::vector<std::string> notes_;
  // What the takes left out beside their sets, said last.
  std::vector<std::string> left_out_;
  std::string destination_name_;  // cut, as typed
  bool reached_done_ = false;
};

}  // namespace linkweft
