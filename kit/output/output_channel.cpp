#include "kit/output/output_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kit/link/com.h"
#include "kit/link/text_helpers.h"
#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_hooks.h"
#include "kit/output/plain_screen.h"
#include "kit/output/screen_writer.h"
#include "kit/output/terminal_emulator.h"
#include "platform/console.h"

TextChannelRec TextChannel;

namespace {

// Before the channel is bound, text goes to the local console only. Without
// a screen, what it shows at a failure reaches the sysop on standard error
// at the end (platform/exit_screen.h), in the terminal's charset.
void WriteLocalConsole(std::string_view text) {
  for (char c : text) LocalConsoleWrite(static_cast<uint8_t>(c));
}

// Text past the AVATAR stage: the expander, the caller, the local console.
void AfterAvatar(const std::string& t) {
  std::string s;
  for (char b : t) s += DoorExpandCode(b);
  if (s.empty()) return;
  PlainScreenSend(s);
  AnsiStageText(s);
}

// The key check made before a character while abort keys are armed.
void CheckAbortKey() {
  if (!SessionAbove().KeyPressed()) return;
  uint8_t key = SessionAbove().ReadKey();
  if (key == 0) {
    SessionAbove().ReadKey();
  } else if (DisplayFile.AbortKeys.find(static_cast<char>(key)) != std::string::npos) {
    DisplayFile.AbortKeys.insert(DisplayFile.AbortKeys.begin(), '\0');
    SessionAbove().PutKeyBack(key);
  }
}

// What each byte is to a run both stages take at once while neither is
// collecting: the ANSI parser's class, or a stop where the AVATAR stage or
// the expander acts on it. One table for each setting of the expander's two
// kinds of codes, so that a run costs one look-up a byte.
constexpr std::array<AnsiClassTable, 4> kRunClasses = [] {
  std::array<AnsiClassTable, 4> tables{};
  for (size_t kinds = 0; kinds < 4; ++kinds) {
    const bool backquotes = kinds & 2, controls = kinds & 1;
    for (int c = 0; c < 256; ++c) {
      const auto u = static_cast<uint8_t>(c);
      const bool expander = u > 0x1A ? backquotes && c == '`' : controls && (kControlCodeBytes >> u & 1u) != 0;
      tables[kinds][u] = AvatarStartsSequence(u) || expander ? uint8_t{kAnsiStop} : AnsiClassOf(u);
    }
  }
  return tables;
}();
static_assert(std::all_of(kRunClasses.begin(), kRunClasses.end(), AnsiScannable));
const AnsiClassTable& RunClasses() {
  return kRunClasses[(EmbeddedCodes.BackquoteCodes ? 2 : 0) | (EmbeddedCodes.ControlCodes ? 1 : 0)];
}

// Runs of characters that both stages pass on unchanged, with the ANSI and
// whole AVATAR sequences among them, go onto the local console as they come;
// the caller gets them as one stretch of the piece itself, in a single send
// made before anything else could write or look at the keys (a key check, a
// sequence or code taken a byte at a time, the end of the piece), so that
// both sides still get everything in the order written.
void ProcessPiece(std::string_view piece) {
  const size_t n = piece.size();
  size_t at = 0;
  size_t unsent = 0;  // the caller has the piece up to here
  auto send = [&] {
    if (at > unsent) PlainScreenSend(piece.substr(unsent, at - unsent));
    unsent = at;
  };
  // Neither stage is collecting; this changes only where a stage is given a
  // byte on its own or a key check may have run a hotkey.
  bool idle = AvatarIdle() && ExpanderIdle();
  while (at < n) {
    const AnsiClassTable& classes = RunClasses();
    if (!DisplayFile.AbortKeys.empty()) {
      // Once aborted, the rest is dropped.
      if (DisplayFile.AbortKeys[0] == '\0') break;
      if (SessionAbove().KeyMayBeWaiting()) {
        send();
        CheckAbortKey();
        idle = AvatarIdle() && ExpanderIdle();
      }
    }
    // The character at `at` has had its key check.
    if (idle) {
      if (DisplayFile.AbortKeys.empty() || SessionAbove().NoKeyCanBeWaiting()) {
        // Nothing can come in until the input epoch moves, which nothing in
        // a run does: that is all the key check of each further character
        // would ask.
        if (const size_t took = TerminalShowRun(piece.substr(at), classes)) {
          at += took;
          continue;
        }
        // A form feed sends a colour of its own first, so it goes on its own.
        if (piece[at] == '\x0c') {
          send();
          AvatarTakeWholeSequence(piece.substr(at, 1));
          unsent = ++at;
          continue;
        }
      } else if (classes[static_cast<uint8_t>(piece[at])] != kAnsiStop) {
        // A key may be waiting: one character, then the next key check.
        at += TerminalShowRun(piece.substr(at, 1), classes);
        continue;
      }
    }
    send();
    unsent = ++at;
    const std::string t = AvatarStage(static_cast<uint8_t>(piece[at - 1]));
    if (!t.empty()) AfterAvatar(t);
    idle = AvatarIdle() && ExpanderIdle();
  }
  send();
}

bool IsCodeLetter(char c) {
  const char u = UpCaseChar(c);
  return u == '+' || u == ',' || u == '-' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'H') || u == 'L' || u == 'S' ||
         u == 'X' || u == 'Y';
}

// How many characters of a piece show on the screen, for centring it: codes
// count as what they stand for, and the text ends at its first line end.
size_t VisibleLength(std::string copy) {
  for (size_t at; (at = copy.find('`')) != std::string::npos;) {
    size_t end = at + 1;
    while (end < copy.size() && IsCodeLetter(copy[end])) ++end;
    if (end < copy.size() && copy[end] == ':') ++end;
    copy.erase(at, end - at);
  }
  for (size_t at; (at = copy.find_first_of("\x06\x0b")) != std::string::npos;) {
    std::string expansion = DoorExpandCode(copy[at]);
    if (at + 1 < copy.size()) expansion += DoorExpandCode(copy[at + 1]);
    copy.erase(at, at + 1 < copy.size() ? 2 : 1);
    copy.insert(0, expansion);
  }
  while (copy.find('\n') != std::string::npos) copy.pop_back();
  while (copy.find('\r') != std::string::npos) copy.pop_back();
  return copy.size();
}

void CentreIfAsked(std::string_view piece) {
  if (piece.size() < 3 || piece[0] != '`' || UpCaseChar(piece[1]) != 'C' || piece[2] != ':') return;
  const size_t length = VisibleLength(std::string(piece));
  const int column = length <= 80 ? 41 - static_cast<int>(length / 2) : 1;
  DoorGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(ConsoleWhereY()));
}

// The transfer and flush hook of DoorOutput.
void Transfer() {
  // The piece leaves the buffer first, so that whatever the stages write
  // goes through the channel on its own.
  TextDevice& out = TextChannel.DoorOutput;
  const size_t n = out.fill;
  // The flush at the end of a write that filled the buffer finds it empty:
  // only the session checks are left to run.
  if (n == 0) {
    SessionAbove().KeyPressed();
    return;
  }
  char copy[kTextBufferSize];
  std::memcpy(copy, out.buffer, n);
  out.fill = 0;
  const std::string_view piece(copy, n);
  // A line end outside a display file is a message, which a plain caller
  // gets as it is written rather than as part of the screen.
  const bool message =
      PlainScreenHeld() && !DisplayFile.DisplayActive && piece.find_first_of("\r\n") != std::string_view::npos;
  if (message) PlainScreenMessage(true);
  CentreIfAsked(piece);
  ProcessPiece(piece);
  if (message) PlainScreenMessage(false);
  SessionAbove().KeyPressed();
}

void Append(std::string_view text) {
  TextDevice& out = TextChannel.DoorOutput;
  while (!text.empty()) {
    const size_t take = std::min(text.size(), kTextBufferSize - out.fill);
    std::memcpy(out.buffer + out.fill, text.data(), take);
    out.fill += take;
    text.remove_prefix(take);
    if (out.fill == kTextBufferSize) Transfer();
  }
}

}  // namespace

void BindTextChannel() {
  TextChannelRec& t = TextChannel;
  t.bound = true;
  t.DoorOutput = TextDevice{};
  t.DoorOutput.mode = TextDevice::Output;
  t.DoorInput = TextDevice{};
  t.DoorInput.mode = TextDevice::Input;
}

void RestoreConsoleStreams() {
  TextChannelRec& t = TextChannel;
  t.bound = false;
  t.DoorOutput.mode = TextDevice::Closed;
  t.DoorInput.mode = TextDevice::Closed;
}

void StdWrite(std::string_view text) {
  if (!TextChannel.bound) {
    WriteLocalConsole(text);
    return;
  }
  Append(text);
  Transfer();
}

void StdWriteLn(std::string_view text) {
  if (!TextChannel.bound) {
    WriteLocalConsole(text);
    WriteLocalConsole("\r\n");
    return;
  }
  Append(text);
  Append("\r\n");
  Transfer();
}

void StdWriteLiteral(std::string_view text) { StdWrite(QuoteForOutput(text)); }

void FlushAvatarPending() {
  const std::string t = AvatarTakePending();
  if (!t.empty()) AfterAvatar(t);
}

void FlushDoorOutput() {
  if (TextChannel.bound) Transfer();
}

std::string DoorReadLine() {
  std::string line;
  for (;;) {
    uint8_t k = SessionAbove().ReadKey();
    if (k == 0) {
      SessionAbove().ReadKey();
      continue;
    }
    if (k == 13) {
      StdWriteLn();
      break;
    }
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        StdWrite("\x08 \x08");
      }
      continue;
    }
    if (k < 0x20) continue;
    // The device buffer holds the line and its CR LF.
    if (line.size() >= kTextBufferSize - 2) continue;
    line += static_cast<char>(k);
    StdWriteLiteral(std::string(1, static_cast<char>(k)));
  }
  return line;
}
