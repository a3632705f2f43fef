// What the sysop's console shows against what an ANSI caller's terminal
// shows: the bytes the caller received are fed into libvterm, an independent
// terminal emulator, and its 80x25 cells are compared with the local grid.
//
// Where a PC screen and a VT terminal legitimately differ, the caller's side
// is made to behave like the PC terminal a BBS caller uses, each difference
// by its own named step:
// - DosWrap: writing column 80 moves a PC console to the next line at once; a
//   VT terminal waits for the next character. A line end is added after a
//   character written in column 80.
// - SaveRestore: ESC[s and ESC[u (save and restore the cursor, as ANSI.SYS
//   has them) are ESC 7 and ESC 8 for libvterm.
// - PcGlyphs: a PC terminal shows control bytes other than BEL, BS, LF, CR and
//   ESC as glyphs, and bytes 80h-FFh as code page 437; libvterm is fed their
//   Unicode forms.
// The same comparison runs with the door sending UTF-8 (--charset utf8):
// then the caller's bytes go to libvterm as they came, with only DosWrap and
// SaveRestore applied, and libvterm's own UTF-8 decoding must give the
// sysop's grid.
// One difference stays, and is checked as such: an AVATAR code inside a file
// (19h, or 16h and a command byte) is carried out on the sysop's console
// whatever the caller's emulation, while an ANSI caller's terminal shows its
// bytes. Rows holding one may differ; no other row may.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/line_entry.h"
#include "door/main_flow.h"
#include "door/menu_bar.h"
#include "door/wall_display.h"
#include "door/wall_store.h"
#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

struct CallerTerminal {
  VTerm* vt;
  VTermScreen* screen;
  VTermState* state;
  bool inEscape = false;
  std::string sequence;
  bool dosWrap = true;
  bool utf8 = false;      // the door sends UTF-8: bytes are fed as they come
  std::string character;  // a UTF-8 character not yet whole
};

CallerTerminal* NewTerminal(bool utf8 = false) {
  auto* t = new CallerTerminal{vterm_new(25, 80), nullptr, nullptr, false, {}, true, utf8, {}};
  vterm_set_utf8(t->vt, 1);
  t->screen = vterm_obtain_screen(t->vt);
  t->state = vterm_obtain_state(t->vt);
  vterm_state_set_bold_highbright(t->state, 1);
  vterm_screen_reset(t->screen, 1);
  return t;
}

void FreeTerminal(CallerTerminal* t) {
  vterm_free(t->vt);
  delete t;
}

void Feed(CallerTerminal* t, const std::string& bytes) { vterm_input_write(t->vt, bytes.data(), bytes.size()); }

std::string SaveRestore(const std::string& seq) {
  if (seq == "\x1b[s")
    return "\x1b"
           "7";
  if (seq == "\x1b[u")
    return "\x1b"
           "8";
  return seq;
}

std::string PcGlyphs(uint8_t b) {
  if (b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D) return std::string(1, static_cast<char>(b));
  return Utf8(Cp437ToUnicode(b));
}

void DosWrap(CallerTerminal* t, int columnBefore) {
  VTermPos pos;
  vterm_state_get_cursorpos(t->state, &pos);
  if (t->dosWrap && columnBefore == 79 && pos.col == 79) Feed(t, "\r\n");
}

// The caller's terminal receiving bytes one by one.
void Receive(CallerTerminal* t, const std::string& bytes) {
  for (char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (t->inEscape) {
      t->sequence += ch;
      // ESC [ parameters then a final byte; a lone ESC x is two bytes.
      const bool done = (t->sequence.size() == 2 && ch != '[') || (t->sequence.size() > 2 && b >= 0x40 && b <= 0x7E);
      if (done) {
        Feed(t, SaveRestore(t->sequence));
        t->inEscape = false;
      }
      continue;
    }
    if (b == 0x1B) {
      t->inEscape = true;
      t->sequence = "\x1b";
      continue;
    }
    if (t->utf8 && b >= 0x80) {
      // A character is fed whole, so that DosWrap sees where it went.
      if (b >= 0xC0) t->character.clear();
      t->character += ch;
      const uint8_t lead = static_cast<uint8_t>(t->character[0]);
      const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (t->character.size() < length) continue;
      VTermPos pos;
      vterm_state_get_cursorpos(t->state, &pos);
      Feed(t, t->character);
      t->character.clear();
      DosWrap(t, pos.col);
      continue;
    }
    VTermPos pos;
    vterm_state_get_cursorpos(t->state, &pos);
    if (t->utf8) {
      // What is left below 80h is text or a control, as the door sent it.
      Feed(t, std::string(1, ch));
      if (b >= 0x20) DosWrap(t, pos.col);
      continue;
    }
    Feed(t, PcGlyphs(b));
    if (b >= 0x20 || (b != 0x07 && b != 0x08 && b != 0x0A && b != 0x0D)) DosWrap(t, pos.col);
  }
}

uint8_t PcColour(const VTermColor& c, bool foreground, const VTermState* state) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return foreground ? 7 : 0;
  int idx = 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    idx = c.indexed.idx;
  } else {
    for (int i = 0; i < 16; ++i) {
      VTermColor p;
      vterm_state_get_palette_color(state, i, &p);
      if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue) {
        idx = i;
        break;
      }
    }
  }
  return static_cast<uint8_t>(AnsiColorMap[idx & 7] | (idx & 8));
}

// Every cell that differs, as text for the failure message.
std::vector<std::string> Differences(CallerTerminal* t) {
  std::vector<std::string> out;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell;
      vterm_screen_get_cell(t->screen, VTermPos{row, col}, &cell);
      const Cell local = ConsoleGetCell(col + 1, row + 1);
      const char32_t shown = cell.chars[0] ? cell.chars[0] : U' ';
      const char32_t want = local.ch == 0 || local.ch == 0xFF ? U' ' : Cp437ToUnicode(local.ch);
      uint8_t fg = PcColour(cell.fg, true, t->state);
      if (cell.attrs.bold) fg |= 8;
      const uint8_t attr =
          static_cast<uint8_t>(fg | (PcColour(cell.bg, false, t->state) & 7) << 4 | (cell.attrs.blink ? 0x80 : 0));
      const bool blank = want == U' ';
      // A blank cell shows only its background.
      const bool same = shown == want && (blank ? (attr & 0x70) == (local.attr & 0x70) : attr == local.attr);
      if (!same) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "row %d col %d: caller U+%04X attr %02X, sysop U+%04X attr %02X", row + 1,
                      col + 1, static_cast<unsigned>(shown), attr, static_cast<unsigned>(want), local.attr);
        out.push_back(msg);
      }
    }
  return out;
}

class Parity : public ::testing::Test {
 protected:
  TestEnv env;
  CallerTerminal* caller = nullptr;
  bool utf8 = false;
  DoorRun door;
  void SetUp() override {
    env = StartTestSession();
    UseMemoryLink();
    ComSetUtf8(utf8);
    ThisHost().info.AnsiFlag = true;
    ThisHost().info.AvatarFlag = false;
    door = DoorRun{};
    door.config = DefaultDoorConfig();
    ThisSession().hotkeys.HotkeyTable[keycode::kUp] = nullptr;
    ThisSession().hotkeys.HotkeyTable[keycode::kDown] = nullptr;
    caller = NewTerminal(utf8);
    DoorClrScr();
    Sync();
  }
  void TearDown() override { FreeTerminal(caller); }
  void Sync() { Receive(caller, TakeSent()); }
  // Rows that differ where the caller's terminal shows an AVATAR code's
  // first byte as a glyph (19h is a down arrow, 16h a bar).
  void ExpectSameScreensButAvatarCodes(const std::string& what) {
    Sync();
    std::vector<bool> avatarRow(25, false);
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        VTermScreenCell cell;
        vterm_screen_get_cell(caller->screen, VTermPos{row, col}, &cell);
        if (cell.chars[0] == U'\u2193' || cell.chars[0] == U'\u25AC') avatarRow[static_cast<size_t>(row)] = true;
      }
    for (const std::string& d : Differences(caller)) {
      const int row = std::stoi(d.substr(4));
      EXPECT_TRUE(avatarRow[static_cast<size_t>(row) - 1]) << what << ": " << d;
    }
  }
  void ExpectSameScreens(const std::string& what) {
    Sync();
    const std::vector<std::string> diff = Differences(caller);
    std::string all;
    for (const std::string& d : diff) all += d + "\n";
    EXPECT_TRUE(diff.empty()) << what << ": " << diff.size() << " cells differ\n" << all;
  }
  void FillWall() {
    const char* names[] = {"Zorro", "Night Owl", "Sysop", "Blue Moon", "The Kid", "Iceman",
                           "Vixen", "Mr. Modem", "Zap",   "Ghost",     "Dragon"};
    for (int i = 1; i <= 11; ++i) {
      std::string line;
      const std::string text = "line " + std::to_string(i) + " from a caller, Some CAPS and 123";
      for (size_t k = 0; k < text.size(); ++k) {
        line += static_cast<char>(40 + 1 + (i + static_cast<int>(k)) % 15);
        line += text[k];
      }
      WallStore.entries[i - 1] = WallEntry{std::string(names[i - 1]) + " \xE8 ", line};
    }
    AddWallEntry(WallStore.entries[10].author, WallStore.entries[10].line);
  }
};

// The caller's terminal in code page 437 (false) and in UTF-8 (true).
class ParityInBothCharsets : public Parity, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    utf8 = GetParam();
    Parity::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Charsets, ParityInBothCharsets, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Utf8" : "Cp437"; });

TEST_P(ParityInBothCharsets, TheWallScreen) {
  FillWall();
  DrawWall(door.config);
  DrawMenuBar(door.MenuChoice);
  ExpectSameScreens("wall");
  door.MenuChoice = wall_layout::MenuItem::Name;
  DrawMenuBar(door.MenuChoice);
  FadeText(23, 23, kCreditLine);
  ExpectSameScreens("menu and credit");
}

TEST_P(ParityInBothCharsets, ALineTyped) {
  FillWall();
  DrawWall(door.config);
  DrawMenuBar(door.MenuChoice);
  door.MenuChoice = wall_layout::MenuItem::Handle;
  ClearEntryFlags(door.entry);
  KeyboardPush("Hello " + std::string("\0M\0M", 4) + "World 42" + std::string("\0H", 2) + "!\r");
  EnterLine(door, "Countess");
  ExpectSameScreens("line entry");
}

// A shell from the wall screen: the texts around it are shown, and when the
// program ends both screens are the wall screen as it was. (Their line ends
// used to scroll both screens up a row.)
TEST_F(Parity, AShellGivesTheWallScreenBack) {
  const std::string shell = env.dir + "shell.sh";
  WriteFile(shell, "#!/bin/sh\nexit 0\n");
  chmod(shell.c_str(), 0755);
  setenv("COMSPEC", shell.c_str(), 1);
  ThisHost().info.ShellStartText = "\r\nThe sysop has gone to DOS, please wait\r\n";
  ThisHost().info.ShellEndText = "\r\nThe sysop is back\r\n";
  FillWall();
  DrawWall(door.config);
  DrawMenuBar(door.MenuChoice);
  ExpectSameScreens("before");
  std::vector<Cell> before;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) before.push_back(ConsoleGetCell(col, row));
  const int x = LocalScreen.curX, y = LocalScreen.curY;
  KeyboardPush(std::string("\0\x24", 2));  // Alt-J
  DoorKeyPressed();
  unsetenv("COMSPEC");
  const std::string sent = MemoryLink.sent;
  EXPECT_NE(sent.find("The sysop has gone to DOS"), std::string::npos);
  EXPECT_NE(sent.find("The sysop is back"), std::string::npos);
  ExpectSameScreens("after the shell");
  size_t moved = 0;
  for (int row = 1, i = 0; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col, ++i) {
      const Cell now = ConsoleGetCell(col, row);
      const Cell& was = before[static_cast<size_t>(i)];
      moved += now.ch != was.ch || now.attr != was.attr;
    }
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(ScreenRow(23).substr(51, 12), "    QUiT    ");
  EXPECT_EQ(LocalScreen.curX, x);
  EXPECT_EQ(LocalScreen.curY, y);
}

TEST_F(Parity, ColumnEightyIsWhereTheScreensDiffer) {
  // The difference DosWrap stands for, shown without it.
  caller->dosWrap = false;
  WriteText(std::string(80, 'x') + "\r\nnext");
  Sync();
  EXPECT_FALSE(Differences(caller).empty());
  // And with it, the screens agree.
  FreeTerminal(caller);
  caller = NewTerminal();
  DoorClrScr();
  WriteText(std::string(80, 'x') + "\r\nnext");
  ExpectSameScreens("80 columns");
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  const std::string root = QUIP_CORPUS_DIR "/ansi/";
  DIR* top = opendir(root.c_str());
  if (!top) return files;
  while (dirent* d = readdir(top)) {
    if (d->d_name[0] == '.') continue;
    const std::string dir = root + d->d_name + "/";
    if (DIR* sub = opendir(dir.c_str())) {
      while (dirent* f = readdir(sub)) {
        const std::string name = f->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".ans") files.push_back(dir + name);
      }
      closedir(sub);
    }
  }
  closedir(top);
  return files;
}

// Said when the art is not there, so a run without it shows what it missed.
std::string NoCorpus() {
  return std::string("real-art corpus not found: no ansi/<artist>/*.ans under ") + QUIP_CORPUS_DIR +
         " (configure with -DQUIP_CORPUS_DIR=DIR; see README.md)";
}

TEST_P(ParityInBothCharsets, RealArtFromTheCorpus) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << NoCorpus();
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    FreeTerminal(caller);
    caller = NewTerminal(utf8);
    ResetScreenWriter();
    DoorClrScr();
    Sync();
    // A Ctrl-A in a file waits for Enter; the caller presses it.
    for (int i = 0; i < 8; ++i) ScheduleKeys(1000UL * static_cast<unsigned long>(i + 1), "\r");
    EXPECT_EQ(DoorDisplayFile(file, "", 0), 0);
    ClearScheduledKeys();
    ExpectSameScreensButAvatarCodes(file);
  }
}

// Each file reaches the caller as it is on disk, less its SAUCE record and
// the bytes that are codes for the door itself (Ctrl-A, wait for Enter; Ctrl-Z,
// nothing), and it fills the sysop's screen.
TEST_F(Parity, RealArtReachesTheCallerWhole) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << NoCorpus();
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string bytes = ReadFile(file);
    const size_t sauce =
        bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 7, "SAUCE00") == 0 ? bytes.size() - 128 : bytes.size();
    std::string picture = bytes.substr(0, sauce);
    const size_t comment = picture.rfind("COMNT");
    if (sauce < bytes.size() && comment != std::string::npos &&
        comment == picture.size() - 5 - 64 * static_cast<uint8_t>(bytes[sauce + 104]))
      picture.resize(comment);
    if (sauce < bytes.size() && !picture.empty() && picture.back() == '\x1a') picture.pop_back();
    std::string expected;
    for (char c : picture)
      if (c != '\x01' && c != '\x1a') expected += c;
    ASSERT_EQ(expected.find('`'), std::string::npos);  // no backquote codes in these
    DoorClrScr();
    TakeSent();
    for (int i = 0; i < 8; ++i) ScheduleKeys(1000UL * static_cast<unsigned long>(i + 1), "\r");
    EXPECT_EQ(DoorDisplayFile(file, "", 0), 0);
    ClearScheduledKeys();
    EXPECT_EQ(TakeSent(), expected);
    int shown = 0;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) shown += ConsoleGetCell(col, row).ch != ' ';
    EXPECT_GT(shown, 200);
  }
}

}  // namespace
