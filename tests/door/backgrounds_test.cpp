// The wall's background screens in door/art: the committed display files are
// what the encoder makes of their picture, they hold nothing the door's text
// channel would take as its own code, and each caller's file, shown by the
// door's real display path, draws the picture and leaves the door's places
// free.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "door/door_config.h"
#include "door/main_flow.h"
#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/screen_writer.h"
#include "kit/session/status_line.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "support/memory_link.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "tools/background_screens.h"

namespace {

const std::string kArtDir = std::string(QUIP_SOURCE_DIR) + "/door/art/";

ScreenPicture Picture;

void LoadPicture() {
  std::string error;
  ASSERT_TRUE(ParseScreenPicture(ReadFile(kArtDir + "quipwall.txt"), Picture, error)) << error;
}

// Cells the door itself draws on: the wall, the cursor's row, and the
// spinners, menu bar, colour prompt and credit line.
bool DoorsCell(int col, int row) {
  return (row >= 11 && row <= 21 && col >= 7) || row == 22 || (row == 23 && col >= 12 && col <= 68);
}

// The last picture row that is not blank.
int LastPictureRow() {
  for (int row = kPictureRows; row > 0; --row)
    for (int col = 0; col < kPictureCols; ++col)
      if (Picture.ch[row - 1][col] != ' ') return row;
  return 0;
}

// Where the sysop's screen differs from the picture, outside the door's own
// cells; colours are compared only where asked.
std::string PictureFaults(bool colours) {
  std::string faults;
  for (int row = 1; row <= kPictureRows; ++row)
    for (int col = 1; col <= kPictureCols; ++col) {
      if (DoorsCell(col, row)) continue;
      const uint8_t want = Picture.ch[row - 1][col - 1];
      const bool bad = CellChar(col, row) != want ||
                       (colours && want != ' ' && CellAttr(col, row) != Picture.colour[row - 1][col - 1]);
      if (bad && faults.size() < 400) faults += "row " + std::to_string(row) + " col " + std::to_string(col) + "; ";
    }
  return faults;
}

// The first byte of a file that the door's channel would not pass on as a
// glyph or the file's own screen code, or "" when there is none.
std::string FirstStrayByte(std::string_view f, std::string_view ext) {
  auto at = [](size_t i, const std::string& why) { return "offset " + std::to_string(i) + ": " + why; };
  if (f.find("SAUCE") != std::string_view::npos) return "a SAUCE record";
  size_t i = 0;
  if (ext != ".ANS") {
    if (f.empty() || f[0] != '\x0c') return "no form feed first";
    i = 1;
  }
  while (i < f.size()) {
    const auto b = static_cast<uint8_t>(f[i]);
    if (ext == ".ANS" && b == 0x1B) {
      if (i + 1 >= f.size() || f[i + 1] != '[') return at(i, "ESC without [");
      size_t j = i + 2;
      std::string params;
      while (j < f.size() && ((f[j] >= '0' && f[j] <= '9') || f[j] == ';')) params += f[j++];
      if (j >= f.size() || std::string_view("mHJKC").find(f[j]) == std::string_view::npos)
        return at(i, "a sequence the door's ANSI stage does not know");
      if (f[j] == 'm')
        for (size_t k = 0; k <= params.size();) {
          const size_t end = std::min(params.find(';', k), params.size());
          const int v = end > k ? std::stoi(params.substr(k, end - k)) : 0;
          if (!(v == 0 || v == 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47)))
            return at(i, "SGR " + std::to_string(v));
          k = end + 1;
        }
      i = j + 1;
      continue;
    }
    if (ext == ".AVT" && (b == 0x0C || b == 0x19 || b == 0x16)) {
      // Whole AVATAR sequences go to the AVATAR stage and no further.
      if (b == 0x16 && (i + 2 >= f.size() || f[i + 1] != '\x01')) return at(i, "a ^V command other than colour");
      if (b == 0x16 && static_cast<uint8_t>(f[i + 2]) > 0x0F) return at(i, "a background or blink");
      if (b == 0x19 && (i + 2 >= f.size() || static_cast<uint8_t>(f[i + 2]) < 3))
        return at(i, "a repeat of fewer than three");
      i += b == 0x0C ? 1 : 3;
      continue;
    }
    if (b < 0x20 && b != '\r' && b != '\n') return at(i, "control byte " + std::to_string(b));
    if (IsChannelCode(b)) return at(i, "a byte the embedded-code expander acts on");
    ++i;
  }
  return "";
}

TEST(Backgrounds, TheCommittedFilesAreWhatThePictureMakes) {
  LoadPicture();
  std::string error;
  EXPECT_TRUE(CheckBackgroundPicture(Picture, error)) << error;
  for (const BackgroundFile& file : kBackgroundFiles)
    EXPECT_EQ(file.encode(Picture), ReadFile(kArtDir + "quipwall" + file.extension))
        << "quipwall" << file.extension << " is stale: regenerate it with make_backgrounds (see quipwall.txt)";
}

TEST(Backgrounds, NoByteIsACodeForTheDoor) {
  for (const BackgroundFile& file : kBackgroundFiles) {
    const std::string bytes = ReadFile(kArtDir + "quipwall" + file.extension);
    ASSERT_FALSE(bytes.empty()) << file.extension;
    EXPECT_EQ(FirstStrayByte(bytes, file.extension), "") << file.extension;
  }
}

TEST(Backgrounds, APictureTheDoorCouldNotShowIsRefused) {
  LoadPicture();
  std::string error;
  ScreenPicture pic = Picture;
  pic.ch[0][10] = '`';
  EXPECT_FALSE(CheckBackgroundPicture(pic, error));
  EXPECT_NE(error.find("row 1 column 11"), std::string::npos) << error;
  pic = Picture;
  pic.ch[4][79] = 0xDB;
  pic.colour[4][79] = 4;
  EXPECT_FALSE(CheckBackgroundPicture(pic, error));
  EXPECT_NE(error.find("column 80"), std::string::npos) << error;
}

class BackgroundOnScreen : public ::testing::Test {
 protected:
  TestEnv env;
  std::string home, savedCwd;
  void SetUp() override {
    LoadPicture();
    char buf[4096];
    savedCwd = getcwd(buf, sizeof buf) ? buf : "/";
    Start();
  }
  void TearDown() override { ASSERT_EQ(chdir(savedCwd.c_str()), 0); }
  // A fresh session with the whole screen for the door, as the door has it,
  // and the three files in the door's home directory, not the current one.
  void Start() {
    env = StartTestSession();
    UseMemoryLink();
    DoorStatusLine(10);
    ThisSession().statusLine.StatusLocked = true;
    home = MakeScratchDir();
    ThisHost().info.HomeDir = home;
    ASSERT_EQ(chdir(env.dir.c_str()), 0);
    for (const BackgroundFile& file : kBackgroundFiles)
      WriteFile(home + "quipwall" + file.extension, ReadFile(kArtDir + "quipwall" + file.extension));
    TakeSent();
  }
};

TEST_F(BackgroundOnScreen, EachCallerGetsItsOwnFileAndThePicture) {
  struct Case {
    const char* caller;
    bool ansi, avatar;
    const char* ext;
    bool colours;
  };
  const Case cases[] = {
      {"ANSI", true, false, ".ANS", true},
      {"AVATAR and ANSI", true, true, ".AVT", true},
      {"AVATAR", false, true, ".AVT", true},
      {"plain", false, false, ".ASC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    Start();
    ThisHost().info.AnsiFlag = c.ansi;
    ThisHost().info.AvatarFlag = c.avatar;
    // Whatever was on the screen before (an earlier wall) must go.
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) ConsolePutCell(col, row, Cell{'x', 0x4E});
    EXPECT_EQ(ChooseDisplayFile("quipwall"), home + "quipwall" + c.ext);
    EXPECT_EQ(DoorDisplayFile("quipwall", "Ss", 0), 0);
    // The caller receives the file whole: nothing in it was taken as a code.
    // (An AVATAR clear is sent with the colour it leaves in front of it.)
    const std::string file = ReadFile(home + "quipwall" + c.ext);
    EXPECT_EQ(TakeSent(), (file[0] == '\x0c' ? "\x16\x01\x03" : "") + file);
    EXPECT_EQ(PictureFaults(c.colours), "");
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        if (DoorsCell(col, row)) { ASSERT_EQ(CellChar(col, row), ' ') << "col " << col << " row " << row; }
    // The cursor stays on the picture's last row: no line end ran past the
    // screen's foot and scrolled the picture up.
    EXPECT_EQ(LocalScreen.curY, LastPictureRow());
    EXPECT_LT(LocalScreen.curY, 25);
  }
}

// A wall as full as it gets: every entry reaches column 74.
void FillWall() {
  for (int i = 1; i <= kWallEntries; ++i) {
    const std::string author = "Caller " + std::to_string(10 + i) + " \xE8 ";
    std::string line;
    for (int k = 0; k < 68 - static_cast<int>(author.size()); ++k) {
      line += static_cast<char>(40 + 9 + (i + k) % 7);
      line += static_cast<char>('a' + (i + k) % 26);
    }
    WallStore.entries[i - 1] = WallEntry{author, line};
  }
}

std::string seenDuringTheWall;
void LookAtTheWallScreen() {
  seenDuringTheWall = PictureFaults(true);
  if (ScreenRow(11).substr(6, 12) != "Caller 11 \xE8 ") seenDuringTheWall += "no wall entry on row 11; ";
  if (CellChar(74, 21) == ' ') seenDuringTheWall += "row 21 does not reach column 74; ";
  if (ScreenRow(23).substr(51, 12) != "    QUiT    ") seenDuringTheWall += "no menu bar; ";
  if (ScreenRow(23).substr(12, 3) == "   ") seenDuringTheWall += "no spinner; ";
}

TEST_F(BackgroundOnScreen, TheWallScreenSitsOnThePicture) {
  ThisHost().info.AnsiFlag = true;
  ThisHost().info.AvatarFlag = false;
  DoorRun door;
  door.config = DefaultDoorConfig();
  FillWall();
  seenDuringTheWall = "not looked at";
  ScheduleCheck(900, LookAtTheWallScreen);
  ScheduleKeys(1100, "\r");  // QUIT
  WallScreen(door);
  EXPECT_TRUE(door.QuitChosen);
  EXPECT_EQ(seenDuringTheWall, "");
  // The credit line has come and gone over the menu row; the picture stays.
  EXPECT_EQ(PictureFaults(true), "");
}

// An ANSI caller's terminal, here libvterm, shows the same picture.
TEST_F(BackgroundOnScreen, AnAnsiTerminalShowsThePicture) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VTermState* state = vterm_obtain_state(vt);
  vterm_state_set_bold_highbright(state, 1);
  vterm_screen_reset(screen, 1);
  std::string utf8;
  for (char ch : ReadFile(kArtDir + "quipwall.ANS")) {
    const auto b = static_cast<uint8_t>(ch);
    utf8 += Utf8(b < 0x80 ? b : Cp437ToUnicode(b));
  }
  vterm_input_write(vt, utf8.data(), utf8.size());
  int faults = 0;
  for (int row = 0; row < kPictureRows; ++row)
    for (int col = 0; col < kPictureCols; ++col) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      const uint8_t want = Picture.ch[row][col];
      const char32_t shown = cell.chars[0] ? cell.chars[0] : U' ';
      bool same = shown == Cp437ToUnicode(want);
      if (same && want != ' ') {
        VTermColor fg = cell.fg;
        vterm_screen_convert_color_to_rgb(screen, &fg);
        int index = -1;
        for (int i = 0; i < 16 && index < 0; ++i) {
          VTermColor p;
          vterm_state_get_palette_color(state, i, &p);
          if (p.rgb.red == fg.rgb.red && p.rgb.green == fg.rgb.green && p.rgb.blue == fg.rgb.blue) index = i;
        }
        if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) index = 7;
        const int pc = index < 0 ? -1 : (AnsiColorMap[index & 7] | (index & 8) | (cell.attrs.bold ? 8 : 0));
        same = pc == Picture.colour[row][col];
      }
      if (!same && ++faults <= 5) ADD_FAILURE() << "row " << row + 1 << " col " << col + 1;
    }
  EXPECT_EQ(faults, 0);
  vterm_free(vt);
}

// The real door, started in a node laid out with the three files, shows
// the picture behind its wall.
TEST(BackgroundInTheDoor, TheDoorShowsThePictureFromItsDirectory) {
  LoadPicture();
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, {}, kArtDir);
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump});
  EXPECT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  const std::string screen = ReadFile(dump);
  std::string faults;
  for (int row = 1; row <= kPictureRows; ++row)
    for (int col = 1; col <= kPictureCols; ++col) {
      if (DoorsCell(col, row) || Picture.ch[row - 1][col - 1] == ' ') continue;
      if (static_cast<uint8_t>(DumpRow(screen, row)[static_cast<size_t>(col) - 1]) != Picture.ch[row - 1][col - 1] ||
          DumpAttr(screen, col, row) != Picture.colour[row - 1][col - 1])
        faults += "row " + std::to_string(row) + " col " + std::to_string(col) + "; ";
    }
  EXPECT_EQ(faults.substr(0, 400), "");
  // Enter on QUIT ends it (the wall is up: the menu reads it whenever it is
  // ready); a door that does not end is stopped here.
  TypeKeys(p, {{0, "\r"}});
  EXPECT_EQ(FinishProgram(p, kSafetyNetMs).exitCode, 0);
}

}  // namespace
