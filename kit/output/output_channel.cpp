#include "kit/output/output_channel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <variant>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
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

// The driver's steps, which run one another: a code's action and the
// centring move write through the stages that gave them.
void RunPiece(OutputPipeline& out, std::string_view piece);
void RunAction(OutputPipeline& out, const CodeAction& action);
void GotoXY(OutputPipeline& out, uint8_t x, uint8_t y);

// Text the expander gave: to the caller and the local console.
void ShowExpanded(OutputPipeline& out, std::string& text) {
  if (text.empty()) return;
  SendToCaller(text);
  AnsiStageText(out, text);
  text.clear();
}

// Text past the AVATAR stage: the expander, the caller, the local console.
// An action a code asks for runs where the code stood: the text before it is
// shown first, so that a relative move starts from where that text left the
// cursor.
void AfterAvatar(OutputPipeline& out, const std::string& t) {
  std::string s;
  for (char b : t) {
    if (!s.empty() && (!ExpanderIdle() || ExpanderActsOn(b))) ShowExpanded(out, s);
    if (const std::optional<CodeAction> action = ExpandCode(b, s)) RunAction(out, *action);
  }
  ShowExpanded(out, s);
}

// The key check made before a character while abort keys are armed.
void CheckAbortKey(DisplayFileState& display) {
  if (!SessionAbove().KeyPressed()) return;
  const WholeKey key = SessionAbove().ReadWholeKey();
  if (!key.extended && display.AbortKeys.find(static_cast<char>(key.code)) != std::string::npos) {
    display.aborted = true;
    SessionAbove().PutKeyBack(key.code);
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
  // byte on its own or a key check may have run a hotkey, and so does the
  // table of the expander's codes.
  bool idle = AvatarIdle(out) && ExpanderIdle();
  const AnsiClassTable* classes = &RunClasses(out.codes);
  auto restage = [&] {
    idle = AvatarIdle(out) && ExpanderIdle();
    classes = &RunClasses(out.codes);
  };
  while (at < n) {
    // Whether the key check of every further character would find nothing:
    // so without abort keys, and with them while no key can be waiting.
    bool quiet = display.AbortKeys.empty();
    if (!quiet) {
      // Once aborted, the rest is dropped.
      if (display.aborted) break;
      // The sources are asked only where a key could have come since they
      // were last found empty.
      quiet = SessionAbove().NoKeyCanBeWaiting();
      if (!quiet) {
        if (SessionAbove().KeyMayBeWaiting()) {
          send();
          CheckAbortKey(display);
          restage();
        }
        quiet = SessionAbove().NoKeyCanBeWaiting();
      }
    }
    // The character at `at` has had its key check.
    if (idle) {
      if (quiet) {
        // Nothing can come in until the input epoch moves, which nothing in
        // a run does: that is all the key check of each further character
        // would ask.
        if (const size_t took = TerminalShowRun(out, piece.substr(at), *classes)) {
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
      } else if ((*classes)[static_cast<uint8_t>(piece[at])] < kAnsiStop) {
        // A key may be waiting: one character, then the next key check.
        at += TerminalShowRun(out, piece.substr(at, 1), *classes);
        continue;
      }
    }
    const bool sending = at > unsent;
    send();
    // What went to the link may have moved the input epoch.
    if (sending && quiet) quiet = display.AbortKeys.empty() || SessionAbove().NoKeyCanBeWaiting();
    unsent = ++at;
    std::string t = AvatarStage(out, static_cast<uint8_t>(piece[at - 1]));
    // While the AVATAR stage only collects a sequence (one cut at the end of
    // the last piece, say) nothing else happens: where no key can be waiting
    // its further bytes go to it without a look at the keys between them.
    while (quiet && t.empty() && at < n && !AvatarIdle(out) && ExpanderIdle()) {
      unsent = ++at;
      t = AvatarStage(out, static_cast<uint8_t>(piece[at - 1]));
    }
    if (!t.empty()) AfterAvatar(out, t);
    restage();
  }
  send();
}

// A piece through the stages, then the session checks; before the channel is
// bound, the local console alone.
void RunPiece(OutputPipeline& out, std::string_view piece) {
  if (!out.channel.bound) {
    WriteLocalText(out, piece);
    return;
  }
  // A line end outside a display file is a message, which a plain caller
  // gets as it is written rather than as part of the screen.
  const bool message =
      PlainScreenHeld() && !out.display.DisplayActive && piece.find_first_of("\r\n") != std::string_view::npos;
  if (message) PlainScreenMessage(true);
  if (const std::optional<int> column = CentringColumn(piece))
    GotoXY(out, static_cast<uint8_t>(*column), static_cast<uint8_t>(ConsoleWhereY()));
  ProcessPiece(out, piece);
  if (message) PlainScreenMessage(false);
  SessionAbove().KeyPressed();
}

// The buffered piece of DoorOutput through the pipeline: when the buffer
// fills, at the end of every write and at a flush.
void Transfer(OutputPipeline& out) {
  // The piece leaves the buffer first, so that whatever is written while
  // the stages run (a hotkey's text, an included file) has it to itself.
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
  RunPiece(out, std::string_view(copy, n));
}

// Text of the pipeline's own (a prompt's, a clear's) through the stages,
// cut as a write is cut: the write of it would find the buffer empty, as
// everything that runs while the stages run does, so it goes straight to the
// pieces. A cursor walk's steps and a repeat's characters are shorter than a
// piece, and each is a piece of its own.
void ThroughStages(OutputPipeline& out, std::string_view text) {
  if (!out.channel.bound) {
    WriteLocalText(out, text);
    return;
  }
  for (; text.size() >= kTextBufferSize; text.remove_prefix(kTextBufferSize))
    RunPiece(out, text.substr(0, kTextBufferSize));
  if (text.empty()) {
    // As the flush at the end of such a write: the session checks alone.
    SessionAbove().KeyPressed();
  } else {
    RunPiece(out, text);
  }
}

// The screen operations of the door-program interface and of the codes,
// their text through the stages.

void GotoXY(OutputPipeline& out, uint8_t x, uint8_t y) {
  const std::optional<CursorPlace> to = MoveCursorByCodes(x, y);
  if (!to) return;
  PlainCursorWalk walk(*to);
  for (std::string_view step = walk.Next(); !step.empty(); step = walk.Next()) RunPiece(out, step);
}

void ClearScreen(OutputPipeline& out) {
  if (!ThisHost().info.KitStarted) {
    ConsoleClearWindow(out.screen.CurrentAttr);
    return;
  }
  for (std::string_view lead : kClearScreenLead) ThroughStages(out, lead);
  ClearBothScreens();
  SessionAbove().ScreenCleared();
}

void ClearEol(OutputPipeline& out) {
  if (!ClearEolByCodes()) return;
  PlainCursorWalk walk(CursorPlace{kScreenCols, static_cast<uint8_t>(ConsoleWhereY())});
  for (std::string_view step = walk.Next(); !step.empty(); step = walk.Next()) RunPiece(out, step);
}

void RepeatChar(OutputPipeline& out, char ch, uint8_t count) {
  if (const std::string code = AvatarRepeatCode(ch, count); !code.empty()) {
    RunPiece(out, code);
    return;
  }
  for (uint8_t i = 0; i < count; ++i) RunPiece(out, std::string_view(&ch, 1));
}

void RunAction(OutputPipeline& out, const CodeAction& action) {
  ActionInProgress running(out.codes, action);
  if (const auto* move = std::get_if<MoveCursorAction>(&action)) {
    GotoXY(out, move->x, move->y);
  } else if (const auto* repeat = std::get_if<RepeatCharAction>(&action)) {
    RepeatChar(out, repeat->ch, repeat->count);
  } else if (std::holds_alternative<ClearEolAction>(action)) {
    ClearEol(out);
  } else if (std::holds_alternative<ClearScreenAction>(action)) {
    ClearScreen(out);
  } else if (const auto* prompt = std::get_if<ShowPromptAction>(&action)) {
    ThroughStages(out, prompt->text);
  } else if (const auto* include = std::get_if<IncludeFileAction>(&action)) {
    out.include.show(out.include.user, include->name, include->keys, include->paging);
  } else if (std::holds_alternative<HangUpAction>(action)) {
    if (!ThisHost().info.LocalMode) ComSetDTR(false);
  }
}

// True when the text filled the buffer to its end, so that its last piece
// has gone through with the session checks after it.
bool Append(OutputPipeline& out, std::string_view text) {
  TextDevice& device = out.channel.DoorOutput;
  bool transferred = false;
  while (!text.empty()) {
    if (device.fill == 0 && text.size() >= kTextBufferSize) {
      // A whole piece goes through from where it lies, as the rest of the
      // text waits there until the write returns.
      RunPiece(out, text.substr(0, kTextBufferSize));
      text.remove_prefix(kTextBufferSize);
      transferred = true;
      continue;
    }
    const size_t take = std::min(text.size(), kTextBufferSize - device.fill);
    std::memcpy(device.buffer + device.fill, text.data(), take);
    device.fill += take;
    text.remove_prefix(take);
    transferred = device.fill == kTextBufferSize;
    if (transferred) Transfer(out);
  }
  return transferred;
}

// The end of a write: what is left in the buffer goes through. When nothing
// is, the checks after the last piece have just run: another one at once
// finds the same unless they came back with a key or something waiting.
void EndWrite(OutputPipeline& out, bool transferred) {
  if (transferred && out.channel.DoorOutput.fill == 0 && SessionAbove().NoKeyCanBeWaiting()) return;
  Transfer(out);
}

}  // namespace

std::string DoorExpandCode(char c) {
  std::string text;
  if (const std::optional<CodeAction> action = ExpandCode(c, text)) RunAction(KitOutput, *action);
  return text;
}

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
  EndWrite(out, Append(out, text));
}

void WriteLine(std::string_view text) {
  OutputPipeline& out = KitOutput;
  if (!out.channel.bound) {
    WriteLocalText(out, text);
    WriteLocalText(out, "\r\n");
    return;
  }
  Append(out, text);
  EndWrite(out, Append(out, "\r\n"));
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
    const WholeKey key = SessionAbove().ReadWholeKey();
    if (key.extended) continue;
    const uint8_t k = key.code;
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

void DoorGotoXY(uint8_t x, uint8_t y) { GotoXY(KitOutput, x, y); }
void DoorClrScr() { ClearScreen(KitOutput); }
void DoorClrEol() { ClearEol(KitOutput); }
void DoorRepeatChar(char ch, uint8_t count) { RepeatChar(KitOutput, ch, count); }
