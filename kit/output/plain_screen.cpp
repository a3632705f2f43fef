#include "kit/output/plain_screen.h"

#include <algorithm>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/emulation.h"
#include "kit/output/session_above.h"
#include "platform/console.h"
#include "platform/wait.h"

namespace {

// Column 80 is left alone: terminals part on what writing it does.
constexpr int kLastColumn = kScreenCols - 1;
// A caller's terminal has at least 24 rows; drawing a 25th would scroll it.
constexpr int kLastRow = 24;

bool Hidden(uint8_t attr) { return (attr & 0x0F) == ((attr >> 4) & 0x07); }

// A row of the local console as a plain terminal can show it.
std::string VisibleRow(int row) {
  std::string text;
  for (int col = 1; col <= kLastColumn; ++col) {
    const Cell cell = ConsoleGetCell(col, row);
    const bool blank = cell.ch < 0x20 || cell.ch == 0x7F || cell.ch == 0xFF || Hidden(cell.attr);
    text += blank ? ' ' : static_cast<char>(cell.ch);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The bytes that take the caller's cursor about a screen whose rows are
// known, moving right over what is already there.
struct PlainPen {
  const std::array<std::string, 26>& rows;
  int x, y;
  std::string out;

  char At(int col) const {
    const std::string& r = rows[static_cast<size_t>(y)];
    return col >= 1 && static_cast<size_t>(col) <= r.size() ? r[static_cast<size_t>(col) - 1] : ' ';
  }
  void Down(int row) {
    while (y < row) {
      out += "\r\n";
      ++y;
      x = 1;
    }
  }
  // Within the row: back with backspaces, or CR and forward, whichever is shorter.
  void Column(int col) {
    if (col < x) {
      if (x - col <= col) {
        out.append(static_cast<size_t>(x - col), '\b');
        x = col;
        return;
      }
      out += '\r';
      x = 1;
    }
    for (; x < col; ++x) out += At(x);
  }
  // Moves to (col, row) when the row is not above.
  void MoveTo(int col, int row) {
    if (row < y) return;
    Down(row);
    Column(col);
  }
};

int ShownRows(const PlainScreen& plain) {
  int last = std::max<int>(plain.lastRow, LocalScreen.curY);
  return std::min({last, kLastRow, LocalScreen.winBottom});
}

// The changed rows, from the caller's cursor on; false when one is above it.
bool Changes(PlainScreen& plain, const std::array<std::string, 26>& want, int last, PlainPen& pen) {
  for (int row = 1; row <= last; ++row) {
    const auto at = static_cast<size_t>(row);
    const std::string& had = plain.shown[at];
    const std::string& now = want[at];
    if (had == now) continue;
    if (row < pen.y) return false;
    size_t first = 0;
    while (first < had.size() && first < now.size() && had[first] == now[first]) ++first;
    size_t end = std::max(had.size(), now.size());
    while (end > first && (end > had.size() ? ' ' : had[end - 1]) == (end > now.size() ? ' ' : now[end - 1])) --end;
    pen.Down(row);
    pen.Column(static_cast<int>(first) + 1);
    for (size_t i = first; i < end; ++i) pen.out += i < now.size() ? now[i] : ' ';
    pen.x = static_cast<int>(end) + 1;
    // Further moves on this row reprint what it holds now.
    plain.shown[at] = now;
  }
  return true;
}

}  // namespace

void PlainScreenStart() {
  PlainScreen& plain = KitOutput.plain;
  const bool installed = plain.installed;
  plain = PlainScreen{};
  plain.installed = true;
  if (!installed) PlatformAddWaitSource(nullptr, PlainScreenShow);
}

void DoorPlainScreen(uint8_t lastRow) {
  PlainScreen& plain = KitOutput.plain;
  if (lastRow > kLastRow) lastRow = kLastRow;
  if (lastRow == plain.lastRow) return;
  if (lastRow == 0) PlainScreenShow();
  plain.lastRow = lastRow;
  plain.seenGeneration = ~uint64_t{0};
}

bool PlainScreenHeld() {
  const PlainScreen& plain = KitOutput.plain;
  return plain.lastRow != 0 && !plain.streaming && ThisHost().info.KitStarted && Emulation() == EmulationKind::Plain &&
         SessionAbove().HotkeysEnabled();
}

void SendToCaller(std::string_view text) {
  if (text.empty()) return;
  if (!PlainScreenHeld()) {
    ComSendString(text);
    // The caller's screen is no longer what was drawn on it.
    KitOutput.plain.known = false;
    return;
  }
  for (char c : text)
    if (c == '\a') ComSendChar(c);
}

void PlainScreenCleared() {
  PlainScreen& plain = KitOutput.plain;
  for (std::string& row : plain.shown) row.clear();
  plain.x = plain.y = 1;
  plain.known = true;
  plain.seenGeneration = ~uint64_t{0};
}

void PlainScreenMessage(bool on) {
  PlainScreen& plain = KitOutput.plain;
  if (on) {
    PlainScreenShow();
    plain.streaming = true;
  } else {
    plain.streaming = false;
    plain.known = false;
  }
}

void PlainScreenShow() {
  // A display file is drawn whole before the caller sees it.
  if (!PlainScreenHeld() || KitOutput.display.DisplayActive) return;
  PlainScreen& plain = KitOutput.plain;
  if (plain.known && LocalScreen.generation == plain.seenGeneration) return;
  plain.seenGeneration = LocalScreen.generation;
  const int last = ShownRows(plain);
  std::array<std::string, 26> want;
  for (int row = 1; row <= last; ++row) want[static_cast<size_t>(row)] = VisibleRow(row);
  const int toX = LocalScreen.curX, toY = LocalScreen.curY;

  // The whole screen from the top.
  PlainPen full{want, 1, 1, "\x0c"};
  for (int row = 1; row <= last; ++row) {
    full.Down(row);
    const std::string& line = want[static_cast<size_t>(row)];
    full.out += line;
    full.x = static_cast<int>(line.size()) + 1;
  }
  if (toY <= last) full.MoveTo(toX, toY);

  PlainPen* chosen = &full;
  PlainPen step{plain.shown, plain.x, plain.y, {}};
  if (plain.known) {
    const std::array<std::string, 26> before = plain.shown;
    if (Changes(plain, want, last, step)) {
      if (toY <= last) step.MoveTo(toX, toY);
      if (step.out.size() <= full.out.size()) chosen = &step;
    }
    plain.shown = before;
  }
  // A redraw leaves nothing below the rows it drew; changes leave those rows be.
  if (chosen == &full)
    for (std::string& row : plain.shown) row.clear();
  for (int row = 1; row <= last; ++row) {
    const auto at = static_cast<size_t>(row);
    plain.shown[at] = want[at];
  }
  plain.x = chosen->x;
  plain.y = chosen->y;
  plain.known = true;
  const std::string bytes = chosen->out;
  ComSendString(bytes);
}
