#include "kit/output/output_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kit/output/centring.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/plain_screen.h"
#include "kit/output/screen_writer.h"
#include "kit/output/session_above.h"
#include "kit/output/terminal_emulator.h"
#include "platform/console.h"

namespace {

// Before the channel is bound, text goes to the local console only. Without
// a screen, what it shows at a failure reaches the sysop on standard error
// at the end (platform/exit_screen.h), in the terminal's charset.
void WriteLocalText(const OutputPipeline& out, std::string_view text) {
  for (char c : text) WriteLocalChar(out, static_cast<uint8_t>(c));
}

// Text past the AVATAR stage: the expander, the caller, the local console.
void AfterAvatar(OutputPipeline& out, const std::string& t) {
  std::string s;
  for (char b : t) s += DoorExpandCode(b);
  if (s.empty()) return;
  SendToCaller(s);
  AnsiStageText(out, s);
}

// The key check made before a character while abort keys are armed.
void CheckAbortKey(DisplayFileState& display) {
  if (!SessionAbove().KeyPressed()) return;
  uint8_t key = SessionAbove().ReadKey();
  if (key == 0) {
    SessionAbove().ReadKey();
  } else if (display.AbortKeys.find(static_cast<char>(key)) != std::string::npos) {
    display.aborted = true;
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
      // A form feed sends a colour of its own, so it goes on its own; the
      // rest of the AVATAR sequences are taken whole inside a run.
      const bool handOff = u == 0x16 || u == 0x19;
      tables[kinds][u] = expander || u == 0x0C ? uint8_t{kAnsiStop} : handOff ? uint8_t{kAnsiHandOff} : AnsiClassOf(u);
    }
  }
  return tables;
}();
static_assert(std::all_of(kRunClasses.begin(), kRunClasses.end(), AnsiScannable));
const AnsiClassTable& RunClasses(const EmbeddedCodesState& codes) {
  return kRunClasses[(codes.BackquoteCodes ? 2 : 0) | (codes.ControlCodes ? 1 : 0)];
}

// Runs of characters that both stages pass on unchanged, with the ANSI and
// whole AVATAR sequences among them, go onto the local console as they come;
// the caller gets them as one stretch of the piece itself, in a single send
// made before anything else could write or look at the keys (a key check, a
// sequence or code taken a byte at a time, the end of the piece), so that
// both sides still get everything in the order written.
void ProcessPiece(OutputPipeline& out, std::string_view piece) {
  DisplayFileState& display = out.display;
  const size_t n = piece.size();
  size_t at = 0;
  size_t unsent = 0;  // the caller has the piece up to here
  auto send = [&] {
    if (at > unsent) SendToCaller(piece.substr(unsent, at - unsent));
    unsent = at;
  };
  // Neither stage is collecting; this changes only where a stage is given a
  // byte on its own or a key check may have run a hotkey.
  bool idle = AvatarIdle(out) && ExpanderIdle();
  while (at < n) {
    const AnsiClassTable& classes = RunClasses(out.codes);
    if (!display.AbortKeys.empty()) {
      // Once aborted, the rest is dropped.
      if (display.aborted) break;
      if (SessionAbove().KeyMayBeWaiting()) {
        send();
        CheckAbortKey(display);
        idle = AvatarIdle(out) && ExpanderIdle();
      }
    }
    // The character at `at` has had its key check.
    if (idle) {
      if (display.AbortKeys.empty() || SessionAbove().NoKeyCanBeWaiting()) {
        // Nothing can come in until the input epoch moves, which nothing in
        // a run does: that is all the key check of each further character
        // would ask.
        if (const size_t took = TerminalShowRun(out, piece.substr(at), classes)) {
          at += took;
          continue;
        }
        // A form feed sends a colour of its own first, so it goes on its own.
        if (piece[at] == '\x0c') {
          send();
          AvatarTakeWholeSequence(out, piece.substr(at, 1));
          unsent = ++at;
          continue;
        }
      } else if (classes[static_cast<uint8_t>(piece[at])] < kAnsiStop) {
        // A key may be waiting: one character, then the next key check.
        at += TerminalShowRun(out, piece.substr(at, 1), classes);
        continue;
      }
    }
    send();
    unsent = ++at;
    const std::string t = AvatarStage(out, static_cast<uint8_t>(piece[at - 1]));
    if (!t.empty()) AfterAvatar(out, t);
    idle = AvatarIdle(out) && ExpanderIdle();
  }
  send();
}

// The buffered piece of DoorOutput through the pipeline: when the buffer
// fills, at the end of every write and at a flush.
void Transfer(OutputPipeline& out) {
  // The piece leaves the buffer first, so that whatever the stages write
  // goes through the channel on its own.
  TextDevice& device = out.channel.DoorOutput;
  const size_t n = device.fill;
  // The flush at the end of a write that filled the buffer finds it empty:
  // only the session checks are left to run.
  if (n == 0) {
    SessionAbove().KeyPressed();
    return;
  }
  char copy[kTextBufferSize];
  std::memcpy(copy, device.buffer, n);
  device.fill = 0;
  const std::string_view piece(copy, n);
  // A line end outside a display file is a message, which a plain caller
  // gets as it is written rather than as part of the screen.
  const bool message =
      PlainScreenHeld() && !out.display.DisplayActive && piece.find_first_of("\r\n") != std::string_view::npos;
  if (message) PlainScreenMessage(true);
  if (const std::optional<int> column = CentringColumn(piece))
    DoorGotoXY(static_cast<uint8_t>(*column), static_cast<uint8_t>(ConsoleWhereY()));
  ProcessPiece(out, piece);
  if (message) PlainScreenMessage(false);
  SessionAbove().KeyPressed();
}

void Append(OutputPipeline& out, std::string_view text) {
  TextDevice& device = out.channel.DoorOutput;
  while (!text.empty()) {
    const size_t take = std::min(text.size(), kTextBufferSize - device.fill);
    std::memcpy(device.buffer + device.fill, text.data(), take);
    device.fill += take;
    text.remove_prefix(take);
    if (device.fill == kTextBufferSize) Transfer(out);
  }
}

}  // namespace

void BindTextChannel() {
  TextChannel& t = KitOutput.channel;
  t.bound = true;
  t.DoorOutput = TextDevice{};
  t.DoorInput = TextDevice{};
}

void RestoreConsoleStreams() {
  TextChannel& t = KitOutput.channel;
  t.bound = false;
}

void WriteText(std::string_view text) {
  OutputPipeline& out = KitOutput;
  if (!out.channel.bound) {
    WriteLocalText(out, text);
    return;
  }
  Append(out, text);
  Transfer(out);
}

void WriteLine(std::string_view text) {
  OutputPipeline& out = KitOutput;
  if (!out.channel.bound) {
    WriteLocalText(out, text);
    WriteLocalText(out, "\r\n");
    return;
  }
  Append(out, text);
  Append(out, "\r\n");
  Transfer(out);
}

void WriteLiteral(std::string_view text) { WriteText(QuoteForOutput(text)); }

void FlushAvatarPending() {
  const std::string t = AvatarTakePending(KitOutput);
  if (!t.empty()) AfterAvatar(KitOutput, t);
}

void FlushDoorOutput() {
  if (KitOutput.channel.bound) Transfer(KitOutput);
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
      WriteLine();
      break;
    }
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        WriteText("\x08 \x08");
      }
      continue;
    }
    if (k < 0x20) continue;
    // The device buffer holds the line and its CR LF.
    if (line.size() >= kTextBufferSize - 2) continue;
    line += static_cast<char>(k);
    WriteLiteral(std::string(1, static_cast<char>(k)));
  }
  return line;
}
