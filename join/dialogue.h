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
#include <set>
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
#include "join/resume.h"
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

  // Decides, before anything is drawn, what the command line's replies
  // stand for. Where they leave the destination to be asked for (the set
  // of a part given alone has a name that a file has already), remark()
  // says so; with no person at the keys to answer (`keys_typed` false),
  // the run is then refused: false.
  bool plan(bool keys_typed);
  const std::optional<std::string>& remark() const { return remark_; }

  // Runs the whole dialogue once; returns after the last reply. Failures and
  // breaks leave it by exception to the frame.
  void run();

  // Whether the files were closed and DONE! shown: the join is complete.
  bool reached_done() const { return reached_done_; }
  // The destination as typed (cut); empty before it was asked.
  const std::string& destination_name() const { return destination_name_; }

 private:
  // The replies to type. Names the command line gives are names as they
  // are, byte for byte, never fields of a typed reply. Where one part of a
  // set is given alone, or the names given are one set's parts and what came
  // beside them (a shell's film.mkv.*), the first source stands for the
  // whole set, and the set's name is the destination when none is given and
  // no file has that name.
  struct Plan {
    std::optional<std::string> destination;
    std::vector<std::string> sources;
    // The one part given alone, which stands for its set.
    std::optional<std::string> set_of_part;
    // The names given, when they are one set: its parts are the sources.
    std::vector<std::string> set_names;
    // The empty name closes the files after the sources; false where a
    // resumed join's record gave them, and the keyboard may add more.
    bool close_after_given = true;
  };
  // What the command line's replies stand for, the record aside.
  bool plan_replies(const GivenReplies& given, bool keys_typed);
  // For --resume: reads report.txt into `record_`, and gives `given` the
  // record's destination and sources where it has none. False, with the
  // remark saying why, where there is no record to resume.
  bool take_record(GivenReplies& given);
  // Whether this run continues the record: the same destination and first
  // sources, each counted source its counted size, the destination at least
  // their bytes. False, with the remark saying which, where it does not.
  bool continues_record();
  // Appends a source the command line gave: a part of the set the names
  // given are as that part, any other as a named source.
  void append_given(const std::string& name);
  // `name`, or the file a terminal's drop quoting of it names.
  std::string found_as_given(const std::string& name);
  // Ends the run before a byte of the source `named` is appended: it ends
  // the report, and a destination this run made and wrote nothing to is
  // removed, so that a retry finds none.
  [[noreturn]] void refuse_source(const std::string& named, int error_number, std::string words);
  // As refuse_source, `reported` ending the report, the failure about
  // `subject`.
  [[noreturn]] void refuse_before_first_byte(const std::string& reported, int error_number, std::string subject,
                                             std::string words);
  // Each source the command line names is there (a pattern fits a file),
  // else the run is refused before a byte is appended.
  void check_given_sources();
  // Appends what a pattern, the `reply`, took, as `take` says of its sets,
  // once they are whole.
  void append_take(const std::string& reply, PatternMatch match, Take take);
  // Takes a set's parts to be appended: refuses a set that is not whole or
  // cannot fit, keeps what came beside it to be said, and tells the check
  // of the whole file when the take is all of one set.
  void accept_take(const PatternMatch& match, const Take& take);
  // Puts the parts of a take's one split that are missing, but that its
  // PAR2 index describes and can rebuild, in their places among its parts.
  void take_missing_parts(PatternMatch& match, Take& take);
  // The run's own files, which no pattern takes.
  std::vector<FileIdentity> run_files();
  // The banner and the destination question, asked again while the reply
  // is empty: the destination's name, cut.
  std::string ask_destination();
  // The source questions, each source appended, until an empty name.
  void ask_sources();
  // The first source the command line gave: the sources checked, and the
  // set it stands for appended, where it stands for one. Whether it was
  // appended so.
  bool append_first_given(const std::string& source);
  void show_banner();
  std::string ask_name(std::string_view prompt, const statement::Question& question);
  void open_files(const std::string& destination);
  // Appends the source, or every part of a pattern; `given` when the
  // command line named it.
  void append_sources(const std::string& reply, bool given);
  void append_source(const std::string& name, bool given);
  // `sets`: those among the match's names.
  void check_room_for(const PatternMatch& match, const std::vector<NameSet>& sets);
  // Closes the destination and the report; `cut_to_the_join` cuts an older,
  // longer destination to the bytes joined.
  void close_files(bool cut_to_the_join);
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
  Plan plan_;
  bool planned_ = false;
  // The set the names given are, as found at the first source's turn.
  std::optional<SetTake> given_set_;
  std::optional<std::string> remark_;
  std::optional<ResumeRecord> record_;
  // What the run did quietly, and the check's outcome: lines shown after
  // DONE!, in the dialogue's own style.
  std::vector<std::string> notes_;
  // What the takes left out beside their sets, said last.
  std::vector<std::string> left_out_;
  // Parts missing that the mend rebuilds, as a reply would name them.
  std::set<std::string> rebuilt_;
  std::string destination_name_;  // cut, as typed
  bool reached_done_ = false;
};

}  // namespace linkweft
