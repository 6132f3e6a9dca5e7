#include "support/linkweft_session.h"

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "join/dialogue_texts.h"
#include "support/work_directory.h"

namespace linkweft::testing {

PtyOptions linkweft_on(int rows, int columns, std::vector<std::pair<std::string, std::string>> environment) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  options.environment = std::move(environment);
  options.stderr_path = "/dev/null";
  return options;
}

std::string first_screen_cells(int row) {
  const std::string help(texts::help_text);
  switch (row) {
    case 1: return std::string(texts::title_line);
    case 2: return std::string(texts::author_line);
    case 3: return std::string(texts::email_line);
    case 4: return std::string(texts::web_line);
    case 8: return help.substr(0, 80);
    case 9: return help.substr(80, 80);
    case 10: return help.substr(160, 80);
    case 14: return std::string(texts::destination_prompt);
    default: return "";
  }
}

std::string first_screen_row(int row) {
  std::string text = first_screen_cells(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool wait_for_destination_prompt(PtySession& session) {
  return session.wait_for([](const VirtualTerminal& t) {
    return t.text(14) == "insert name+extention of destination file?" && t.cursor_visible() && t.cursor_row() == 14 &&
           t.cursor_column() == 43;
  });
}

bool wait_for_source_prompt(PtySession& session, int reply_row, std::chrono::milliseconds timeout) {
  return session.wait_for(
      [reply_row](const VirtualTerminal& t) {
        return t.text(reply_row - 1) == texts::source_prompt && t.cursor_visible() && t.cursor_row() == reply_row &&
               t.cursor_column() == 1;
      },
      timeout);
}

bool answer(PtySession& session, const std::string& reply, int row, const std::string& text, int cursor_row) {
  session.send(reply + "\r");
  return session.wait_for([&](const VirtualTerminal& t) {
    return t.text(row) == text && t.cursor_row() == cursor_row && t.cursor_column() == 1 && t.cursor_visible();
  });
}

void expect_worked_example(PtySession& session) {
  const std::string part1 = pattern(1000), part2 = pattern(16, 5);
  write_file("part1.dat", part1);
  write_file("part2.dat", part2);
  const std::string source_prompt(texts::source_prompt);

  ASSERT_TRUE(answer(session, "joined.bin", 15, source_prompt, 16));
  EXPECT_EQ(session.terminal().text(14), std::string(texts::destination_prompt) + "joined.bin");
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:joined.bin\r\nFILES APPENDED:\r\n");

  ASSERT_TRUE(answer(session, "part1.dat", 17, source_prompt, 18));
  EXPECT_EQ(session.terminal().text(16), "part1.dat");
  ASSERT_TRUE(answer(session, "part2.dat", 19, source_prompt, 20));
  ASSERT_TRUE(answer(session, "", 22, std::string(texts::closing_message), 23));
  EXPECT_EQ(session.terminal().text(20), "");
  EXPECT_EQ(session.terminal().text(21), "");

  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("report.txt"),
            "NAME OF DESTINATION FILE:joined.bin\r\nFILES APPENDED:\r\n"
            "part1.dat 1000 bytes\r\npart2.dat 16 bytes\r\n");
  EXPECT_EQ(read_file("joined.bin"), part1 + part2);
  expect_clean_terminal(session, 24, 1);
  EXPECT_EQ(session.terminal().text(1), std::string(texts::title_line));
  EXPECT_EQ(session.terminal().text(22), std::string(texts::closing_message));
}

void expect_error_line(const PtySession& session, int row, const std::string& text) {
  using pc_colours::black;
  using pc_colours::light_grey;
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.text(row), text) << session.dump();
  for (int column = 1; column <= static_cast<int>(text.size()) + 1; ++column) {
    EXPECT_EQ(terminal.foreground(row, column), light_grey) << "column " << column;
    EXPECT_EQ(terminal.background(row, column), black) << "column " << column;
  }
  EXPECT_EQ(terminal.text(row - 1), "") << "the row left empty above it";
}

termios fresh_terminal_modes() {
  int master = -1, slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

void expect_clean_terminal(PtySession& session, int writer_row, int writer_column) {
  VirtualTerminal& terminal = session.terminal();
  const int row = writer_column == 1 ? writer_row : std::min(writer_row + 1, terminal.rows());
  const int column = 1;
  EXPECT_TRUE(terminal.cursor_visible()) << session.dump();
  EXPECT_EQ(terminal.cursor_row(), row) << session.dump();
  EXPECT_EQ(terminal.cursor_column(), column) << session.dump();
  EXPECT_FALSE(terminal.alternate_screen_used());
  EXPECT_TRUE(same_modes(session.termios_now(), fresh_terminal_modes())) << "terminal modes not restored";
  // What the shell writes next comes out in the terminal's own colours.
  terminal.feed("$");
  EXPECT_TRUE(terminal.default_colours(row, column)) << "colours left set";
  EXPECT_FALSE(terminal.blink(row, column));
}

std::string readme_example(const std::string& heading) {
  std::ifstream readme(LINKWEFT_README);
  std::string line;
  while (std::getline(readme, line) && line != heading) {
  }
  std::string script;
  while (std::getline(readme, line) && (script.empty() || line.starts_with("    "))) {
    if (line.starts_with("    ")) script += line.substr(4) + "\n";
  }
  return script;
}

}  // namespace linkweft::testing
