#pragma once
// The dialogue driver: banner, destination question, the loop over sources,
// the closing message and the last question.

#include <string>
#include <string_view>

#include "console/line_reader.h"
#include "console/screen_writer.h"
#include "files/channels.h"
#include "join/append_loop.h"
#include "join/report.h"
#include "join/statements.h"

namespace linkweft {

class Dialogue {
 public:
  Dialogue(ScreenWriter& screen, LineReader& reader, Channels& channels, Report& report, AppendLoop& append);

  // Runs the whole dialogue once; returns after the last reply. Failures and
  // breaks leave it by exception to the frame.
  void run();

  // Whether the files were closed and DONE! shown: the join is complete.
  bool reached_done() const { return reached_done_; }

 private:
  void show_banner();
  std::string ask_name(std::string_view prompt, const statement::Question& question);
  void open_files(const std::string& destination);
  void close_files();
  void ask_final_question();

  ScreenWriter& screen_;
  LineReader& reader_;
  Channels& channels_;
  Report& report_;
  AppendLoop& append_;
  bool reached_done_ = false;
};

}  // namespace linkweft
