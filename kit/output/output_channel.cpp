#include "kit/output/output_channel.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "kit/link/com.h"
#include "kit/link/plain_screen.h"
#include "platform/link.h"
#include "kit/link/screen_writer.h"
#include "kit/link/terminal_emulator.h"
#include "kit/link/text_helpers.h"
#include "platform/console.h"
#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/session/key_input.h"

TextDevice DoorOutput;
TextDevice DoorInput;

namespace {

bool bound = false;

// Before the channel is bound, text goes to the local console only; a host
// that runs the door without a screen still gets it on its standard output.
void WriteLocalConsole(std::string_view text) {
  for (char c : text) LocalConsoleWrite(static_cast<uint8_t>(c));
  static const bool copyToStdout = !isatty(STDOUT_FILENO) && !LinkUsesStdio();
  if (copyToStdout && !text.empty()) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
  }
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
  if (!DoorKeyPressed()) return;
  uint8_t key = DoorReadKey();
  if (key == 0) {
    DoorReadKey();
  } else if (AbortKeys.find(static_cast<char>(key)) != std::string::npos) {
    AbortKeys.insert(AbortKeys.begin(), '\0');
    PutKeyBack(key);
  }
}

// A character both stages pass on unchanged while neither is collecting.
inline bool PassesThrough(char c) {
  return !AvatarStartsSequence(static_cast<uint8_t>(c)) && !ExpanderActsOn(c);
}

// Characters that both stages pass on unchanged go to the caller and the local
// console a run at a time: a run is a stretch of the piece itself. Anything
// else (a sequence, a code, a key check that finds something) first lets the
// run go, so both sides still get everything in the order written.
void ProcessPiece(std::string_view piece) {
  const size_t n = piece.size();
  size_t runStart = 0, at = 0;
  auto release = [&] {
    if (at > runStart) {
      const std::string_view run = piece.substr(runStart, at - runStart);
      PlainScreenSend(run);
      AnsiStageText(run);
    }
    runStart = at;
  };
  while (at < n) {
    if (!AbortKeys.empty()) {
      // Once aborted, the rest is dropped.
      if (AbortKeys[0] == '\0') break;
      if (DoorKeyMayBeWaiting()) {
        release();
        CheckAbortKey();
      }
    }
    // The character at `at` has had its key check.
    if (AvatarIdle() && ExpanderIdle() && PassesThrough(piece[at])) {
      ++at;
      if (AbortKeys.empty()) {
        while (at < n && PassesThrough(piece[at])) ++at;
      } else if (AbortKeys[0] != '\0' && KeysQuietNow()) {
        // Nothing can come in but through the news count: the key check of
        // each further character is a look at it.
        const uint32_t quietAt = InputQuiet.at;
        while (at < n && PassesThrough(piece[at]) && NewsCount() == quietAt) ++at;
      }
      continue;
    }
    release();
    runStart = ++at;
    const std::string t = AvatarStage(static_cast<uint8_t>(piece[at - 1]));
    if (!t.empty()) AfterAvatar(t);
  }
  release();
}

bool IsCodeLetter(char c) {
  const char u = UpCaseChar(c);
  return u == '+' || u == ',' || u == '-' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'H') || u == 'L' ||
         u == 'S' || u == 'X' || u == 'Y';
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
  char copy[kTextBufferSize];
  const size_t n = DoorOutput.fill;
  std::memcpy(copy, DoorOutput.buffer, n);
  DoorOutput.fill = 0;
  const std::string_view piece(copy, n);
  // A line end outside a display file is a message, which a plain caller
  // gets as it is written rather than as part of the screen.
  const bool message = PlainScreenHeld() && !DisplayActive && piece.find_first_of("\r\n") != std::string_view::npos;
  if (message) PlainScreenMessage(true);
  CentreIfAsked(piece);
  ProcessPiece(piece);
  if (message) PlainScreenMessage(false);
  DoorKeyPressed();
}

void Append(std::string_view text) {
  while (!text.empty()) {
    const size_t take = std::min(text.size(), kTextBufferSize - DoorOutput.fill);
    std::memcpy(DoorOutput.buffer + DoorOutput.fill, text.data(), take);
    DoorOutput.fill += take;
    text.remove_prefix(take);
    if (DoorOutput.fill == kTextBufferSize) Transfer();
  }
}

}  // namespace

void BindTextChannel() {
  bound = true;
  DoorOutput = TextDevice{};
  DoorOutput.mode = TextDevice::Output;
  DoorInput = TextDevice{};
  DoorInput.mode = TextDevice::Input;
}

void RestoreConsoleStreams() {
  bound = false;
  DoorOutput.mode = TextDevice::Closed;
  DoorInput.mode = TextDevice::Closed;
}

bool TextChannelBound() { return bound; }

void StdWrite(std::string_view text) {
  if (!bound) {
    WriteLocalConsole(text);
    return;
  }
  Append(text);
  Transfer();
}

void StdWriteLn(std::string_view text) {
  if (!bound) {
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
  if (bound) Transfer();
}

std::string DoorReadLine() {
  std::string line;
  for (;;) {
    uint8_t k = DoorReadKey();
    if (k == 0) {
      DoorReadKey();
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
