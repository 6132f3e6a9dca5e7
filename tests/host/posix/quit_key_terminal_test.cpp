// The quit key typed as the real binary ends: the terminal has its quit key
// back, and the program, still on its way out, must not die of it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::VirtualTerminal;

constexpr int keys_ran_out_status = 3;

// A FIFO that holds the program's standard error, filled up by the test so
// that the program's last line waits until the test drains it.
class FullFifo {
 public:
  explicit FullFifo(const std::string& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    reading_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int filling = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    const std::array<char, 4096> block{};
    while (write(filling, block.data(), block.size()) > 0) {
    }
    close(filling);
  }
  ~FullFifo() { close(reading_); }
  FullFifo(const FullFifo&) = delete;
  FullFifo& operator=(const FullFifo&) = delete;

  // Reads everything there is now, past the filling.
  std::string drain() {
    std::string text;
    std::array<char, 4096> block{};
    ssize_t count;
    while ((count = read(reading_, block.data(), block.size())) > 0) text.append(block.data(), count);
    text.erase(0, text.find_first_not_of('\0'));
    return text;
  }

 private:
  int reading_ = -1;
};

// The script runs out at the source question: the program gives the
// terminal back, then blocks writing its last line to the full FIFO, so the
// test can type the quit key between the two, on a terminal whose modes
// say it raises SIGQUIT again.
TEST(QuitKeyAfterTheEnd, CannotKillTheProgramOnItsWayOut) {
  testing::WorkDirectory directory;
  FullFifo standard_error("stderr.fifo");
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.keys_from_pipe = true;
  options.stderr_path = "stderr.fifo";
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.pipe_keys("out\n");
  session.end_piped_keys();
  ASSERT_TRUE(
      session.wait_until([&] { return testing::same_modes(session.termios_now(), testing::fresh_terminal_modes()); }));
  // The echo of the key after it shows that the quit key went through the
  // terminal, and its SIGQUIT to the program, first.
  session.send("\x1cz");
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) { return t.text(t.cursor_row()).ends_with("z"); }));
  const std::string last_line = standard_error.drain();
  const testing::ExitStatus status = session.wait_exit();
  EXPECT_EQ(status.signal, std::nullopt);
  EXPECT_EQ(status.code, keys_ran_out_status);
  EXPECT_EQ(last_line + standard_error.drain(), "linkweft: standard input ended before the dialogue did\n");
}

}  // namespace
}  // namespace linkweft
