#include "platform/exit_screen.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/console_view.h"
#include "platform/cp437.h"

namespace {

// A cell shows something when it holds a glyph drawn in a colour other than
// its background's (text hidden in colour 0 on black shows nothing).
bool Shows(Cell c) {
  if (c.ch == ' ' || c.ch == 0x00 || c.ch == 0xFF) return false;
  return (c.attr & 0x0F) != ((c.attr >> 4) & 0x07);
}

// The console's rows that show something, cut after their last shown cell.
std::vector<std::string> ShownRows(const ConsoleState& screen) {
  std::vector<std::string> rows;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string text;
    int end = 0;
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell cell = screen.At(r, c);
      text += Shows(cell) ? static_cast<char>(cell.ch) : ' ';
      if (Shows(cell)) end = c + 1;
    }
    if (end > 0) rows.push_back(text.substr(0, static_cast<size_t>(end)));
  }
  return rows;
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

std::string WithoutLeadingBlanks(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

void ExitScreenKeep() { ProcessExitScreen.keep = true; }

void ExitScreenNote(std::string_view text) {
  ProcessExitScreen.keep = true;
  ProcessExitScreen.notes.emplace_back(text);
}

void ExitScreenShow() {
  ExitScreen& exitScreen = ProcessExitScreen;
  if (!exitScreen.keep) return;
  exitScreen.keep = false;
  const std::string program = CommandLine.Program;
  const std::vector<std::string> rows = ShownRows(LocalScreen);
  std::string out;
  if (ConsoleViewWasShown()) {
    // The rows as the screen showed them, the notes marked as the program's.
    for (const std::string& row : rows) out += ConsoleViewTerminalText(row) + "\n";
    for (const std::string& note : exitScreen.notes) out += ConsoleViewTerminalText(program + ": " + note) + "\n";
    WriteAll(STDOUT_FILENO, out);
    return;
  }
  for (const std::string& row : rows) out += program + ": " + Cp437ToLocaleText(WithoutLeadingBlanks(row)) + "\n";
  for (const std::string& note : exitScreen.notes) out += program + ": " + Cp437ToLocaleText(note) + "\n";
  WriteAll(STDERR_FILENO, out);
}
