#include "kit/output/embedded_codes.h"

#include <cstdint>
#include <utility>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/code_info.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/output/session_above.h"
#include "platform/console.h"

bool IsBackquoteCodeLetter(char c) {
  const char u = UpCaseChar(c);
  return (u >= 'A' && u <= 'H') || u == 'L' || u == 'S' || u == 'X' || u == 'Y';
}

bool IsBackquoteParamChar(char c) { return c == '+' || c == ',' || c == '-' || c == ':' || (c >= '0' && c <= '9'); }

namespace {

constexpr size_t kPendingMax = 10;
constexpr size_t kColourDigits = 2;  // two hex digits
constexpr size_t kPromptDigits = 3;
constexpr size_t kIncludeMax = 80;
constexpr size_t kCommandMax = 80;

constexpr char kCtrlA = 0x01, kCtrlF = 0x06, kCtrlG = 0x07, kCtrlK = 0x0B, kCtrlW = 0x17, kCtrlX = 0x18, kCtrlZ = 0x1A;

// --------------------------------------------------------- backquote codes

bool IsCodeChar(char c) { return c == '`' || IsBackquoteCodeLetter(c) || IsBackquoteParamChar(c); }

bool IsRelative(std::string_view p) { return !p.empty() && (p[0] == '+' || p[0] == '-'); }

// A column or row for DoorGotoXY: a relative value is added to where the
// cursor is and stops at 1; the screen operations take the low byte. A 0
// (which DoorGotoXY cannot reach, and which a plain caller's cursor would
// chase for ever) is taken as 1.
uint8_t Position(std::string_view p, int current) {
  int64_t v = TextToNum(p);
  if (IsRelative(p)) {
    v += current;
    if (v < 1) v = 1;
  }
  const uint8_t b = static_cast<uint8_t>(v);
  return b == 0 ? 1 : b;
}

uint8_t LowByte(std::string_view p) { return static_cast<uint8_t>(TextToNum(p)); }

// letter and parameter text of a complete code.
void RunBackquoteCode(char letter, std::string_view p) {
  // G and D need two numbers; without a comma the code names neither
  // properly, and it is ignored.
  const size_t comma = p.find(',');
  const std::string_view first = p.substr(0, comma);
  const std::string_view second = comma == std::string_view::npos ? std::string_view() : p.substr(comma + 1);
  switch (UpCaseChar(letter)) {
    case 'A':
      if (ThisHost().info.AnsiFlag || ThisHost().info.AvatarFlag) KitOutput.screen.CurrentAttr = LowByte(p);
      DoorSendAttr();
      break;
    case 'B': DoorTextBackground(LowByte(p)); break;
    case 'F': DoorTextColor(LowByte(p)); break;
    case 'X': DoorGotoXY(Position(p, ConsoleWhereX()), static_cast<uint8_t>(ConsoleWhereY())); break;
    case 'Y': DoorGotoXY(static_cast<uint8_t>(ConsoleWhereX()), Position(p, ConsoleWhereY())); break;
    case 'G':
      if (comma != std::string_view::npos)
        DoorGotoXY(Position(first, ConsoleWhereX()), Position(second, ConsoleWhereY()));
      break;
    case 'D':
      if (comma != std::string_view::npos) DoorRepeatChar(static_cast<char>(LowByte(first)), LowByte(second));
      break;
    case 'E': DoorClrEol(); break;
    case 'H': DoorHighVideo(); break;
    case 'L': DoorLowVideo(); break;
    case 'S': DoorClrScr(); break;
    default: break;  // C: the channel centres the write; nothing to do here
  }
}

// Ends a broken code: what was collected goes out as it stands.
std::string GiveBack(EmbeddedCodesState& codes) {
  std::string& pending = codes.collecting.pending;
  std::string out = pending == "``" ? std::string("`") : pending;
  pending.clear();
  return out;
}

// Takes c when it is a backquote or continues a pending code.
bool BackquoteLayer(EmbeddedCodesState& codes, char c, std::string& out) {
  std::string& pending = codes.collecting.pending;
  if (!codes.BackquoteCodes || (pending.empty() && c != '`')) return false;
  if (!IsCodeChar(c)) {
    out = pending + c;
    pending.clear();
    return true;
  }
  if (pending.size() < kPendingMax) pending += c;  // a longer code loses the rest
  if (pending.size() == 2 && !IsBackquoteCodeLetter(pending[1])) {
    out = GiveBack(codes);
    return true;
  }
  if (pending.size() > 2 && !IsBackquoteParamChar(pending.back())) {
    out = GiveBack(codes);
    return true;
  }
  if (c != ':') return true;
  // Complete: the letter and the parameter text, without the backquote and
  // the last character (the colon, or the tenth character when it was lost).
  const std::string code = pending.substr(1, pending.size() - 2);
  pending.clear();
  // The code's own writes (a plain caller's cursor moves, a repeat, node
  // messages after a clear) come back through here. A control code still
  // being collected must neither take them in (a swallowed backspace would
  // leave a cursor move waiting for ever) nor be spoilt by them: they are
  // expanded on their own, and the collection goes on afterwards.
  CodeCollection outer = std::move(codes.collecting);
  codes.collecting = CodeCollection{};
  RunBackquoteCode(code[0], std::string_view(code).substr(1));
  codes.collecting = std::move(outer);
  return true;
}

// ----------------------------------------------------------- control codes

// Appends to a text being collected; beyond its maximum characters are lost.
void Collect(std::string& text, size_t max, char c) {
  if (text.size() < max) text += c;
}

// A file that includes itself, directly or round a circle, would nest
// without end; includes deeper than this are not shown.
constexpr int kIncludeDepthMax = 8;

void RunInclude(OutputPipeline& out, const std::string& name) {
  EmbeddedCodesState& codes = out.codes;
  if (codes.includeDepth >= kIncludeDepthMax) return;
  ++codes.includeDepth;
  if (out.display.DisplayActive) {
    out.entry.showFile(out.entry.user, name, {}, out.display.DisplayPaging);
  } else {
    out.entry.showFile(out.entry.user, name, codes.IncludeAbortKeys, codes.IncludePaging);
  }
  --codes.includeDepth;
}

// A prompt shown by its number is written as the prompt text itself would
// be: its colour (and any other code in it) takes effect, as when the text is
// written directly. Its codes are collected on their own, like those a
// backquote code writes. A prompt that shows itself, directly or round a
// circle, goes out unexpanded below this depth.
constexpr int kPromptDepthMax = 4;

std::string ShowPrompt(EmbeddedCodesState& codes, uint16_t number) {
  std::string text = DoorPromptText(number);
  if (codes.promptDepth >= kPromptDepthMax || text.empty()) return text;
  ++codes.promptDepth;
  CodeCollection outer = std::move(codes.collecting);
  codes.collecting = CodeCollection{};
  WriteThroughChannel(text);
  codes.collecting = std::move(outer);
  --codes.promptDepth;
  return {};
}

void RunCommand(const std::string& command) {
  const SavedScreen screen = DoorSaveScreen(1, 1, 80, 25);
  ConsoleClearWindow(KitOutput.screen.CurrentAttr);
  SessionAbove().RunCommand(command);
  DoorRestoreScreen(screen);
}

// The bytes the control codes act on. After Ctrl-K each stands for itself:
// that is how a text shows them (QuoteForOutput).
bool ActsAsCode(char c) {
  const auto u = static_cast<uint8_t>(c);
  return u <= 0x1A && (kControlCodeBytes >> u & 1u) != 0;
}
static_assert((kControlCodeBytes >> kCtrlA & 1u) != 0 && (kControlCodeBytes >> kCtrlF & 1u) != 0 &&
              (kControlCodeBytes >> kCtrlG & 1u) != 0 && (kControlCodeBytes >> kCtrlK & 1u) != 0 &&
              (kControlCodeBytes >> kCtrlW & 1u) != 0 && (kControlCodeBytes >> kCtrlX & 1u) != 0 &&
              (kControlCodeBytes >> kCtrlZ & 1u) != 0);

void StartLongerCode(CodeCollection& s, LongerCode kind) {
  s.longer = kind;
  s.text.clear();
}

// The text of the longer code collected, which ends it.
std::string TakeLongerCode(CodeCollection& s) {
  s.longer = LongerCode::None;
  return std::move(s.text);
}

std::string CtrlKCode(CodeCollection& s, char c) {
  if (ActsAsCode(c)) return std::string(1, c);
  switch (c) {
    case 'X':
      if (!ThisHost().info.LocalMode) ComSetDTR(false);
      return {};
    case '[': StartLongerCode(s, LongerCode::Colour); return {};
    case '\\': DoorClrEol(); return {};
    case ']': StartLongerCode(s, LongerCode::Prompt); return {};
    case '!': StartLongerCode(s, LongerCode::Include); return {};
    default: return CtrlKInfo(c);
  }
}

std::string ControlLayer(OutputPipeline& out, char c) {
  CodeCollection& s = out.codes.collecting;
  switch (s.longer) {
    case LongerCode::Include: {
      if (c != '|') {
        Collect(s.text, kIncludeMax, c);
        return {};
      }
      // Ended first: the included file's own characters are ordinary output,
      // and may hold an include of their own.
      RunInclude(out, TakeLongerCode(s));
      return {};
    }
    case LongerCode::Command: {
      if (c != '|') {
        Collect(s.text, kCommandMax, c);
        return {};
      }
      // Ended before the run as well, so that nothing written meanwhile is
      // taken into a command text that is already complete.
      RunCommand(TakeLongerCode(s));
      return {};
    }
    case LongerCode::Colour:
      s.text += UpCaseChar(c);
      if (s.text.size() == kColourDigits) {
        KitOutput.screen.CurrentAttr = HexToByte(TakeLongerCode(s));
        DoorSendAttr();
      }
      return {};
    case LongerCode::Prompt: {
      s.text += UpCaseChar(c);
      if (s.text.size() < kPromptDigits) return {};
      const int32_t n = TextToNum(TakeLongerCode(s));
      // A negative number names no prompt, like one that is not a number.
      return ShowPrompt(out.codes, static_cast<uint16_t>(n < 0 ? 0 : n));
    }
    case LongerCode::None: break;
  }
  if (s.ctrlK) {
    s.ctrlK = false;
    return CtrlKCode(s, UpCaseChar(c));
  }
  if (s.ctrlF) {
    s.ctrlF = false;
    return CtrlFInfo(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  switch (c) {
    case kCtrlA: DoorWaitForKey("\r"); return {};
    case kCtrlF: s.ctrlF = true; return {};
    case kCtrlG: ComSendChar(kCtrlG); return {};
    case kCtrlK: s.ctrlK = true; return {};
    case kCtrlW: SessionAbove().Delay(1000); return {};
    case kCtrlX:
      if (ThisHost().hostConfig[hostconfig::kAllowCommands] != 0) StartLongerCode(s, LongerCode::Command);
      return {};
    case kCtrlZ: return {};
    default: return std::string(1, c);
  }
}

}  // namespace

std::string DoorExpandCode(char c) {
  OutputPipeline& pipeline = KitOutput;
  std::string text;
  if (BackquoteLayer(pipeline.codes, c, text)) return text;
  if (!pipeline.codes.ControlCodes) return std::string(1, c);
  return ControlLayer(pipeline, c);
}

bool ExpanderIdle() {
  const CodeCollection& s = KitOutput.codes.collecting;
  return s.pending.empty() && !s.ctrlK && !s.ctrlF && s.longer == LongerCode::None;
}

uint8_t DoorWaitForKey(std::string_view keys) {
  for (;;) {
    const WholeKey whole = SessionAbove().ReadWholeKey();
    // An extended key is its leading 0 here.
    const uint8_t key = whole.extended ? 0 : whole.code;
    if (keys.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

std::string QuoteForOutput(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '`' && KitOutput.codes.BackquoteCodes) out += '`';
    if (KitOutput.codes.ControlCodes && ActsAsCode(c)) out += kCtrlK;
    out += c;
  }
  return out;
}

void ResetEmbeddedCodes() { KitOutput.codes = EmbeddedCodesState{}; }
