/*
 * Keeps two views of one screen together: the local console and the caller's terminal. CurrentAttr
 * is the colour wanted, RemoteAttr the colour the terminal was last put in, and only the
 * difference between them is encoded. Cursor codes are worked out from the console's cursor, so a
 * code sent and the console's own move belong together. Where a plain caller needs ordinary text
 * instead of codes, the operation hands that need back to its caller. Saving and restoring touch
 * the console alone, while a repaint sends the console's cells to an ANSI or AVATAR caller.
 */
#include "kit/output/screen_writer.h"

#include <optional>
#include <string>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/plain_screen.h"
#include "kit/output/session_above.h"
#include "platform/console.h"
#include "platform/halt.h"

void ResetScreenWriter() { KitOutput.screen = ScreenWriterState{}; }

namespace {

// Before the kit has started a colour change stays in CurrentAttr alone; the difference from
// RemoteAttr remains and goes out with a later DoorSendAttr.
void UpdateRemote() {
  if (ThisHost().info.KitStarted && Emulation() != EmulationKind::Plain) DoorSendAttr();
}

// The local cursor in absolute terms is what the encoders compare against.
int CursorX() { return ConsoleWhereX(); }
int CursorY() { return ConsoleWhereY(); }

// Builds the absolute move, then lets a form replace it only when strictly shorter. From column
// 10, row 5 to column 10, row 7 the absolute code takes 7 bytes and ESC[2B takes 4, so the
// relative one wins. The relative forms are right only while cx, cy is where the caller's cursor
// really stands.
std::string AnsiGoto(int x, int y, int cx, int cy) {
  const std::string esc = "\x1b[";
  std::string best = esc + std::to_string(y) + ";" + std::to_string(x) + "H";
  auto consider = [&best](const std::string& s) {
    if (s.size() < best.size()) best = s;
  };
  if (x == 1) consider(esc + std::to_string(y) + "H");
  if (y == 1) consider(esc + ";" + std::to_string(x) + "H");
  if (x == 1 && y == 1) consider(esc + "H");
  if (x == cx && y != cy) consider(esc + std::to_string(y < cy ? cy - y : y - cy) + (y < cy ? "A" : "B"));
  if (y == cy && x != cx) consider(esc + std::to_string(x < cx ? cx - x : x - cx) + (x < cx ? "D" : "C"));
  return best;
}

// AVATAR sets the whole attribute but blink in one code; blink is a code of its own.
std::string AvatarAttr(uint8_t old, uint8_t now) {
  // With only blink added, as from 07h to 87h, the blink code alone is enough. Dropping blink goes
  // the long way, because setting the attribute is what ends it.
  if ((now & 0x7F) == (old & 0x7F) && (now & 0x80)) return "\x16\x02";
  std::string codes = std::string("\x16\x01") + static_cast<char>(now & 0x7F);
  if (now & 0x80) codes += "\x16\x02";
  return codes;
}

// ANSI names only what changed; intensity or blink can only be switched off
// by a reset, after which what differs from the reset state is named.
std::string AnsiAttr(uint8_t old, uint8_t now) {
  const int fg = AnsiColorMap[now & 7];
  const int bg = AnsiColorMap[(now >> 4) & 7];
  const bool bold = now & 0x08;
  const bool blink = now & 0x80;
  bool fgChanged = (now & 7) != (old & 7);
  bool bgChanged = (now & 0x70) != (old & 0x70);
  bool boldChanged = (now & 0x08) != (old & 0x08);
  bool blinkChanged = (now & 0x80) != (old & 0x80);
  std::string params;
  if ((boldChanged && !bold) || (blinkChanged && !blink)) {
    params = "0;";
    // After the reset the comparison is no longer with old but with ANSI colour 7 on 0. From 0Bh
    // to 03h intensity goes off, so the result is ESC[0;36m: the foreground must be named again
    // although its three bits did not change.
    fgChanged = fg != 7;
    bgChanged = bg != 0;
    boldChanged = bold;
    blinkChanged = blink;
  }
  if (boldChanged && bold) params += "1;";
  if (blinkChanged && blink) params += "5;";
  if (fgChanged) params += "3" + std::to_string(fg) + ";";
  if (bgChanged) params += "4" + std::to_string(bg) + ";";
  // Each parameter brings its own semicolon, so the last one is cut off. AttrCodes has already
  // turned equal attributes away, so at least one parameter stands here; an empty list would act
  // as a full reset.
  if (!params.empty()) params.pop_back();
  return "\x1b[" + params + "m";
}

}  // namespace

std::string AttrCodes(uint8_t old, uint8_t now, EmulationKind emulation) {
  if (now == old) return {};
  switch (emulation) {
    case EmulationKind::Avatar: return AvatarAttr(old, now);
    case EmulationKind::Ansi: return AnsiAttr(old, now);
    case EmulationKind::Plain: break;
  }
  return {};
}

void DoorTextColor(uint8_t color) {
  // A value above 15 means blinking: 30 (1Eh) becomes 8Eh, colour 14 with the blink bit. The next
  // step then replaces foreground, intensity and blink together and keeps just the background.
  if (color & 0xF0) color = static_cast<uint8_t>((color & 15) | 128);
  KitOutput.screen.CurrentAttr = static_cast<uint8_t>((KitOutput.screen.CurrentAttr & 0x70) | color);
  UpdateRemote();
}

void DoorTextBackground(uint8_t color) {
  // Only three bits of background exist, since bit 7 is blink: colour 9 is taken as 1. The mask
  // 8Fh keeps blink and foreground as they are.
  KitOutput.screen.CurrentAttr = static_cast<uint8_t>((KitOutput.screen.CurrentAttr & 0x8F) | ((color & 7) << 4));
  UpdateRemote();
}

void DoorLowVideo() {
  KitOutput.screen.CurrentAttr = static_cast<uint8_t>(KitOutput.screen.CurrentAttr & ~0x08);
  UpdateRemote();
}

void DoorHighVideo() {
  KitOutput.screen.CurrentAttr = static_cast<uint8_t>(KitOutput.screen.CurrentAttr | 0x08);
  UpdateRemote();
}

void DoorSendAttr() {
  const uint8_t now = KitOutput.screen.CurrentAttr;
  const EmulationKind emulation = Emulation();
  // For a plain caller RemoteAttr stays as it was, since no colour was sent.
  if (now == KitOutput.screen.RemoteAttr || emulation == EmulationKind::Plain) return;
  if (emulation == EmulationKind::Avatar) KitOutput.emulator.AvatarInsert = false;
  ComSendString(AttrCodes(KitOutput.screen.RemoteAttr, now, emulation));
  KitOutput.screen.RemoteAttr = now;
}

std::optional<CursorPlace> MoveCursorByCodes(uint8_t x, uint8_t y) {
  if (!ThisHost().info.KitStarted) {
    ConsoleGotoXY(x, y);
    return std::nullopt;
  }
  if (x > 80) x = 80;
  if (y > 25) y = 25;
  // While the status line keeps its rows, rows 24 and 25 are out of reach and a move there ends on
  // row 23.
  if (StatusLineKeepsRows() && y > 23) y = 23;
  const int cx = CursorX();
  const int cy = CursorY();
  if (x == cx && y == cy) return std::nullopt;
  switch (Emulation()) {
    case EmulationKind::Avatar: {
      KitOutput.emulator.AvatarInsert = false;
      std::string code;
      // One step in a single direction has a two-byte code; other moves take the four-byte form,
      // row before column as raw bytes: column 10, row 5 is 16h 08h 05h 0Ah.
      if (x == cx && y == cy + 1) {
        code = "\x16\x04";
      } else if (x == cx && y == cy - 1) {
        code = "\x16\x03";
      } else if (x == cx + 1 && y == cy) {
        code = "\x16\x06";
      } else if (x == cx - 1 && y == cy) {
        code = "\x16\x05";
      } else {
        code = std::string("\x16\x08") + static_cast<char>(y) + static_cast<char>(x);
      }
      ComSendString(code);
      ConsoleGotoXY(x, y);
      return std::nullopt;
    }
    case EmulationKind::Ansi:
      ComSendString(AnsiGoto(x, y, cx, cy));
      ConsoleGotoXY(x, y);
      return std::nullopt;
    case EmulationKind::Plain:
      // A positioned screen is drawn on the console and shown to the caller
      // whole (plain_screen.h).
      if (PlainScreenHeld()) {
        // The caller's cursor is left alone here; PlainScreenShow works out the way to the changed
        // cells later.
        ConsoleGotoXY(x, y);
        return std::nullopt;
      }
      break;
  }
  return CursorPlace{x, y};
}

// Looks at the real cursor on each call, so it copes with whatever the last step did. From column
// 5, row 3 to column 3, row 4 it gives one line end, which lands in column 1, then two spaces.
// Backspaces are needed when the row is already right and the column too far along. A target
// higher up is not reached: the downward leg ends at once and only the column is adjusted.
std::string_view PlainCursorWalk::Next() {
  for (;;) {
    const int cx = CursorX(), cy = CursorY();
    if (stepped_) {
      stepped_ = false;
      // A step that did not move the cursor ends its direction: at the
      // window's bottom a line end scrolls instead, at the right edge a
      // space wraps, and an abort drops the step altogether.
      const bool moved = leg_ == Leg::Down ? cy != before_ : leg_ == Leg::Right ? cx > before_ : cx < before_;
      // Moving on to the next leg is what keeps a step without effect from being given forever.
      if (!moved) leg_ = leg_ == Leg::Down ? Leg::Right : leg_ == Leg::Right ? Leg::Left : Leg::Done;
      continue;
    }
    switch (leg_) {
      case Leg::Down:
        if (cy < to_.y) return Step(cy, "\r\n");
        leg_ = Leg::Right;
        break;
      case Leg::Right:
        if (cx < to_.x) return Step(cx, " ");
        leg_ = Leg::Left;
        break;
      case Leg::Left:
        if (cx > to_.x) return Step(cx, "\x08");
        leg_ = Leg::Done;
        break;
      case Leg::Done: return {};
    }
  }
}

std::string_view PlainCursorWalk::Step(int from, std::string_view text) {
  before_ = from;
  stepped_ = true;
  return text;
}

void ClearBothScreens() {
  // Both attributes can be set without DoorSendAttr because the clear codes below carry colour 3
  // themselves (36 in ANSI). Changing the colour here means changing those codes too.
  KitOutput.screen.CurrentAttr = 3;
  KitOutput.screen.RemoteAttr = 3;
  ConsoleClearWindow(KitOutput.screen.CurrentAttr);
  if (Emulation() == EmulationKind::Ansi) {
    ComSendString("\x1b[0;36m\x1b[2J\x1b[H");
  } else {
    KitOutput.emulator.AvatarInsert = false;
    ComSendString("\x16\x01\x03\x0c");
  }
  PlainScreenCleared();
}

bool ClearEolByCodes() {
  ConsoleClearEol(KitOutput.screen.CurrentAttr);
  if (!ThisHost().info.KitStarted) return false;
  switch (Emulation()) {
    case EmulationKind::Avatar:
      KitOutput.emulator.AvatarInsert = false;
      ComSendString("\x16\x07");
      return false;
    case EmulationKind::Ansi: ComSendString("\x1b[K"); return false;
    // While the screen is held, the console's cleared cells are enough, as the caller's copy is
    // compared with them before the next wait.
    case EmulationKind::Plain: return !PlainScreenHeld();
  }
  return false;
}

std::string AvatarRepeatCode(char ch, uint8_t count) {
  // The code itself is three bytes, so one or two characters are shorter written out.
  if (Emulation() != EmulationKind::Avatar || count < 3) return {};
  return std::string{'\x19', ch, static_cast<char>(count)};
}

void PutTextAt(int column, int row, std::string_view text) {
  // Only fixed rows are ever passed, so a bad one is a bug in the caller.
  if (row < 0 || row > kScreenRows - 1) FailWithRunTimeError(kErrProgramming);
  text = text.substr(0, kScreenCols);
  if (column + static_cast<int>(text.size()) > kScreenCols) {
    // Text is cut at the right edge, never wrapped: ten characters from column 75 leave room for
    // 5. A column of 80 or more leaves none, and nothing is written.
    int room = kScreenCols - column;
    text = text.substr(0, room > 0 ? static_cast<size_t>(room) : 0);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    ConsolePutCell(column + static_cast<int>(i) + 1, row + 1,
                   Cell{static_cast<uint8_t>(text[i]), KitOutput.screen.CurrentAttr});
  }
}

// Keeps RemoteAttr, not CurrentAttr, so a colour chosen but not yet sent is not part of the copy.
// The cell at row r, column c of the block lies at index 2 * (r * width + c), an order
// DoorRestoreScreen relies on.
SavedScreen DoorSaveScreen(uint8_t left, uint8_t top, uint8_t width, uint8_t height) {
  SavedScreen block{left,
                    top,
                    static_cast<uint8_t>(ConsoleWhereX()),
                    static_cast<uint8_t>(ConsoleWhereY()),
                    width,
                    height,
                    KitOutput.screen.RemoteAttr,
                    StatusPage(),
                    {},
                    width == kScreenCols && height == kScreenRows};
  block.cells.reserve(static_cast<size_t>(width) * height * 2);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      Cell cell = ConsoleGetCell(left + c, top + r);
      block.cells.push_back(cell.ch);
      block.cells.push_back(cell.attr);
    }
  return block;
}

// Sends the caller nothing, yet sets RemoteAttr to the saved value. The caller's terminal must
// therefore be in that colour again, or be repainted afterwards, for later colour differences to
// start from the right place.
void DoorRestoreScreen(const SavedScreen& block) {
  ConsoleGotoXY(block.cursorX, block.cursorY);
  KitOutput.screen.CurrentAttr = block.remoteAttr;
  KitOutput.screen.RemoteAttr = block.remoteAttr;
  size_t i = 0;
  for (int r = 0; r < block.height; ++r)
    for (int c = 0; c < block.width; ++c, i += 2)
      ConsolePutCell(block.left + c, block.top + r, Cell{block.cells[i], block.cells[i + 1]});
  // Comes last, so that the status line is drawn over the old copy of its rows just put back.
  if (block.wholeScreen) SessionAbove().RedrawStatusPage(block.statusPage);
}

namespace {

// A byte the caller's terminal would act on rather than show.
bool ActsOnTerminal(uint8_t c) {
  return c == 0x00 || c == 0x07 || c == 0x08 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x16 || c == 0x19 ||
         c == 0x1B;
}

// The foreground does not matter on a blank, but a coloured background is visible and must be
// sent. Skipping the rest is right because the repaint starts from a cleared screen.
bool BlankCell(Cell cell) { return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && (cell.attr & 0x70) == 0; }

// Uses the absolute form even for a short move: during a repaint the console's cursor stands
// still, so it does not tell where the caller's is.
void SendPosition(int x, int y) {
  if (Emulation() == EmulationKind::Avatar) {
    ComSendString(std::string("\x16\x08") + static_cast<char>(y) + static_cast<char>(x));
  } else {
    ComSendString("\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H");
  }
}

}  // namespace

void DoorRepaintCaller() {
  if (!ThisHost().info.KitStarted) return;
  if (Emulation() == EmulationKind::Plain) {
    KitOutput.plain.known = false;
    return;
  }
  // The loop below uses CurrentAttr to hand each cell's colour to DoorSendAttr, so the door's own
  // colour is kept aside and put back at the end.
  const uint8_t keep = KitOutput.screen.CurrentAttr;
  if (Emulation() == EmulationKind::Ansi) {
    ComSendString("\x1b[0m\x1b[2J\x1b[H");
    // Must match what the clear just sent leaves behind, 7 after the ANSI reset and 3 for AVATAR,
    // or the first cell's colour difference comes out wrong.
    KitOutput.screen.RemoteAttr = 7;
  } else {
    KitOutput.emulator.AvatarInsert = false;
    ComSendString("\x16\x01\x03\x0c");
    KitOutput.screen.RemoteAttr = 3;
  }
  const int top = LocalScreen.winTop, bottom = LocalScreen.winBottom;
  for (int row = top; row <= bottom; ++row) {
    // The last row's column 80 would scroll a terminal that wraps at once.
    int end = row == bottom ? kScreenCols - 1 : kScreenCols;
    int first = 1;
    while (first <= end && BlankCell(ConsoleGetCell(first, row))) ++first;
    while (end >= first && BlankCell(ConsoleGetCell(end, row))) --end;
    if (first > end) continue;
    SendPosition(first, row);
    for (int col = first; col <= end; ++col) {
      const Cell cell = ConsoleGetCell(col, row);
      // Control bytes become a space, so that the following cells keep their columns. With
      // RemoteAttr 1Eh, a blank stored as 17h gives 1Eh again and costs no colour code.
      const bool blank = cell.ch == ' ' || ActsOnTerminal(cell.ch) || cell.ch == 0xFF;
      // A blank needs only its background.
      KitOutput.screen.CurrentAttr =
          blank ? static_cast<uint8_t>((KitOutput.screen.RemoteAttr & 0x8F) | (cell.attr & 0x70)) : cell.attr;
      DoorSendAttr();
      ComSendChar(blank ? ' ' : static_cast<char>(cell.ch));
    }
  }
  KitOutput.screen.CurrentAttr = keep;
  DoorSendAttr();
  // The drawing has moved the caller's cursor, and later relative moves count from the local one,
  // so the two are joined again last.
  SendPosition(LocalScreen.curX, LocalScreen.curY);
}
