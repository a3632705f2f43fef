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

// letter and parameter text of a complete code. The colour codes take effect
// here; the others write text of their own and come back as actions.
std::optional<CodeAction> RunBackquoteCode(char letter, std::string_view p) {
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
    case 'X': return MoveCursorAction{Position(p, ConsoleWhereX()), static_cast<uint8_t>(ConsoleWhereY())};
    case 'Y': return MoveCursorAction{static_cast<uint8_t>(ConsoleWhereX()), Position(p, ConsoleWhereY())};
    case 'G':
      if (comma != std::string_view::npos)
        return MoveCursorAction{Position(first, ConsoleWhereX()), Position(second, ConsoleWhereY())};
      break;
    case 'D':
      if (comma != std::string_view::npos) return RepeatCharAction{static_cast<char>(LowByte(first)), LowByte(second)};
      break;
    case 'E': return ClearEolAction{};
    case 'H': DoorHighVideo(); break;
    case 'L': DoorLowVideo(); break;
    case 'S': return ClearScreenAction{};
    default: break;  // C: the channel centres the write; nothing to do here
  }
  return {};
}

// Ends a broken code: what was collected goes out as it stands.
std::string GiveBack(EmbeddedCodesState& codes) {
  std::string& pending = codes.collecting.pending;
  std::string out = pending == "``" ? std::string("`") : pending;
  pending.clear();
  return out;
}

// The backquote layer takes c when it is a backquote or continues a pending
// code.
bool BackquoteLayerTakes(const EmbeddedCodesState& codes, char c) {
  return codes.BackquoteCodes && (c == '`' || !codes.collecting.pending.empty());
}

std::optional<CodeAction> BackquoteLayer(EmbeddedCodesState& codes, char c, std::string& text) {
  std::string& pending = codes.collecting.pending;
  if (!IsCodeChar(c)) {
    text += pending;
    text += c;
    pending.clear();
    return {};
  }
  if (pending.size() < kPendingMax) pending += c;  // a longer code loses the rest
  if (pending.size() == 2 && !IsBackquoteCodeLetter(pending[1])) {
    text += GiveBack(codes);
    return {};
  }
  if (pending.size() > 2 && !IsBackquoteParamChar(pending.back())) {
    text += GiveBack(codes);
    return {};
  }
  if (c != ':') return {};
  // Complete: the letter and the parameter text, without the backquote and
  // the last character (the colon, or the tenth character when it was lost).
  const std::string code = pending.substr(1, pending.size() - 2);
  pending.clear();
  return RunBackquoteCode(code[0], std::string_view(code).substr(1));
}

// ----------------------------------------------------------- control codes

// Appends to a text being collected; beyond its maximum characters are lost.
void Collect(std::string& text, size_t max, char c) {
  if (text.size() < max) text += c;
}

// A file that includes itself, directly or round a circle, would nest
// without end; includes deeper than this are not shown.
constexpr int kIncludeDepthMax = 8;

std::optional<CodeAction> Include(const OutputPipeline& out, std::string name) {
  const EmbeddedCodesState& codes = out.codes;
  if (codes.includeDepth >= kIncludeDepthMax) return {};
  if (out.display.DisplayActive) return IncludeFileAction{std::move(name), {}, out.display.DisplayPaging};
  return IncludeFileAction{std::move(name), codes.IncludeAbortKeys, codes.IncludePaging};
}

// A prompt shown by its number is written as the prompt text itself would
// be: its colour (and any other code in it) takes effect, as when the text is
// written directly. Its codes are collected on their own, like those a
// backquote code writes. A prompt that shows itself, directly or round a
// circle, goes out unexpanded below this depth.
constexpr int kPromptDepthMax = 4;

std::optional<CodeAction> ShowPrompt(const EmbeddedCodesState& codes, uint16_t number, std::string& text) {
  std::string prompt = DoorPromptText(number);
  if (codes.promptDepth < kPromptDepthMax && !prompt.empty()) return ShowPromptAction{std::move(prompt)};
  text += prompt;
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

std::optional<CodeAction> CtrlKCode(CodeCollection& s, char c, std::string& text) {
  if (ActsAsCode(c)) {
    text += c;
    return {};
  }
  switch (c) {
    case 'X': return HangUpAction{};
    case '[': StartLongerCode(s, LongerCode::Colour); return {};
    case '\\': return ClearEolAction{};
    case ']': StartLongerCode(s, LongerCode::Prompt); return {};
    case '!': StartLongerCode(s, LongerCode::Include); return {};
    default: text += CtrlKInfo(c); return {};
  }
}

std::optional<CodeAction> ControlLayer(OutputPipeline& out, char c, std::string& text) {
  CodeCollection& s = out.codes.collecting;
  switch (s.longer) {
    case LongerCode::Include: {
      if (c != '|') {
        Collect(s.text, kIncludeMax, c);
        return {};
      }
      // Ended first: the included file's own characters are ordinary output,
      // and may hold an include of their own.
      return Include(out, TakeLongerCode(s));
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
      return ShowPrompt(out.codes, static_cast<uint16_t>(n < 0 ? 0 : n), text);
    }
    case LongerCode::None: break;
  }
  if (s.ctrlK) {
    s.ctrlK = false;
    return CtrlKCode(s, UpCaseChar(c), text);
  }
  if (s.ctrlF) {
    s.ctrlF = false;
    text += CtrlFInfo(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return {};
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
    default: text += c; return {};
  }
}

}  // namespace

std::optional<CodeAction> ExpandCode(char c, std::string& text) {
  OutputPipeline& pipeline = KitOutput;
  // Most characters stand for themselves.
  if (!ExpanderActsOn(c) && ExpanderIdle()) {
    text += c;
    return {};
  }
  if (BackquoteLayerTakes(pipeline.codes, c)) return BackquoteLayer(pipeline.codes, c, text);
  if (!pipeline.codes.ControlCodes) {
    text += c;
    return {};
  }
  return ControlLayer(pipeline, c, text);
}

std::string TextShownBy(std::string_view chars) {
  CodeCollection& collecting = KitOutput.codes.collecting;
  CodeCollection outer = std::exchange(collecting, CodeCollection{});
  std::string text;
  for (char c : chars) ExpandCode(c, text);
  collecting = std::move(outer);
  return text;
}

ActionInProgress::ActionInProgress(EmbeddedCodesState& codes, const CodeAction& action)
    : codes_(codes),
      depth_(std::holds_alternative<ShowPromptAction>(action)    ? &codes.promptDepth
             : std::holds_alternative<IncludeFileAction>(action) ? &codes.includeDepth
                                                                 : nullptr),
      // An included file's characters are ordinary output, in the collection
      // that goes on after the include.
      ownCollection_(!std::holds_alternative<IncludeFileAction>(action)) {
  if (depth_) ++*depth_;
  if (ownCollection_) outer_ = std::exchange(codes.collecting, CodeCollection{});
}

ActionInProgress::~ActionInProgress() {
  if (ownCollection_) codes_.collecting = std::move(outer_);
  if (depth_) --*depth_;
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
