#pragma once
// The dialogue driver: banner, destination question, the loop over sources,
// the closing message and the last question. Tab completes the names asked
// for from `files`; a source reply that is a pattern (name_search.h) is
// joined as the files it matches, each as if its name had been the reply.

#include <string>
#include <string_view>

#include "console/line_reader.h"
#include "console/name_completion.h"
#include "console/screen_writer.h"
#include "files/channels.h"
#include "files/file_system.h"
#include "join/append_loop.h"
#include "join/report.h"
#include "join/statements.h"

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
  Dialogue(ScreenWriter& screen, LineReader& reader, Channels& channels, Report& report, AppendLoop& append,
           FileSystem& files);

  // Runs the whole dialogue once; returns after the last reply. Failures and
  // breaks leave it by exception to the frame.
  void run();

  // Whether the files were closed and DONE! shown: the join is complete.
  bool reached_done() const { return reached_done_; }

 private:
  void show_banner();
  std::string ask_name(std::string_view prompt, const statement::Question& question);
  void open_files(const std::string& destination);
  // Appends the source, or every part of a pattern.
  void append_sources(const std::string& reply);
  void append_source(const std::string& name);
  void close_files();
  void ask_final_question();

  ScreenWriter& screen_;
  LineReader& reader_;
  Channels& channels_;
  Report& report_;
  AppendLoop& append_;
  FileSystem& files_;
  FileNameCompletion completion_;
  bool reached_done_ = false;
};

}  // namespace linkweft
