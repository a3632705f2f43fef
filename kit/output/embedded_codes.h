// The embedded-code expander: backquote codes and the Ctrl-K / Ctrl-F codes in
// written text, expanded on the way to both screens.
//
// Backquote codes: "`", a code letter, a parameter text, ":" (colour, cursor,
// clear, repeat). Control codes: Ctrl-K (0Bh) or Ctrl-F (06h) and one
// character, which insert a piece of information or start a longer code (a
// colour, a prompt number, an include name, a command text), and a few control
// characters that act by themselves (01h, 06h, 07h, 0Bh, 17h, 18h, 1Ah).
// The collection state lasts the whole run, so a code may be split across
// writes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/output/code_info.h"
#include "kit/output/output_state.h"

// A backquote code is a backquote, one of its letters (either case), its
// parameter characters and the colon that ends it.
bool IsBackquoteCodeLetter(char c);
bool IsBackquoteParamChar(char c);  // the colon among them

// What a code asks of the channel's driver: an operation that writes text of
// its own through the stages (a plain caller's cursor walk, a repeat, a
// clear), a prompt shown by its number or a display file included. The
// expander never writes; the driver runs the action where the code stood,
// after the text before it and before the text after it.
struct MoveCursorAction {
  uint8_t x, y;  // resolved against the cursor when the code ended
};
struct RepeatCharAction {
  char ch;
  uint8_t count;
};
struct ClearEolAction {};
struct ClearScreenAction {};
// A prompt's text, written like any text.
struct ShowPromptAction {
  std::string text;
};
// A display file shown from inside the output (DoorDisplayFile's arguments).
struct IncludeFileAction {
  std::string name;
  std::string keys;  // its abort keys: none inside a display, which has its own
  uint8_t paging;
};
// The caller is hung up (DTR dropped), where the code stands.
struct HangUpAction {};
using CodeAction = std::variant<MoveCursorAction, RepeatCharAction, ClearEolAction, ClearScreenAction, ShowPromptAction,
                                IncludeFileAction, HangUpAction>;

// One character in: the text it stands for is appended to text (nothing
// while a code is being collected), and the action its code asks for, if
// any, comes back (then no text is appended). The text a code produces is
// not examined again, except a prompt shown by its number, which is written
// like any text.
std::optional<CodeAction> ExpandCode(char c, std::string& text);
// One character through the expander, for a door program: its text comes
// back, and what its code asks for is done (by the channel's driver, which
// defines this).
std::string DoorExpandCode(char c);
// What a few characters show, looked at with a collection of their own: a
// code they start is not left half-collected for the text that follows, and
// no action is run.
std::string TextShownBy(std::string_view chars);

// Held by the driver while it runs an action, for the bookkeeping around it:
// what a backquote code or a prompt writes is expanded with a collection of
// its own, and the collection goes on afterwards: a control code still being
// collected must neither take that text in (a swallowed backspace would leave
// a cursor walk waiting for ever) nor be spoilt by it. Prompts and includes
// count how deep they are nested, so that one that shows itself stops.
class ActionInProgress {
 public:
  ActionInProgress(EmbeddedCodesState& codes, const CodeAction& action);
  ~ActionInProgress();
  ActionInProgress(const ActionInProgress&) = delete;
  ActionInProgress& operator=(const ActionInProgress&) = delete;

 private:
  EmbeddedCodesState& codes_;
  int* depth_ = nullptr;  // the nesting counted, if any
  bool ownCollection_;
  CodeCollection outer_;
};
// While no code is being collected, every character but those it acts on
// comes back from DoorExpandCode as it is, with nothing else done. Only bytes
// up to 1Ah and the backquote can be acted on.
bool ExpanderIdle();
// The bytes the control codes act on (Ctrl-A, F, G, K, W, X and Z), as bits.
constexpr uint32_t kControlCodeBytes =
    (1u << 0x01) | (1u << 0x06) | (1u << 0x07) | (1u << 0x0B) | (1u << 0x17) | (1u << 0x18) | (1u << 0x1A);
inline bool ExpanderActsOn(char c) {
  const auto u = static_cast<uint8_t>(c);
  if (u > 0x1A) return KitOutput.codes.BackquoteCodes && c == '`';
  return KitOutput.codes.ControlCodes && (kControlCodeBytes >> u & 1u) != 0;
}

// Reads keys until one of keys is pressed and returns it; an extended key
// (0 and a second byte) counts as 0.
uint8_t DoorWaitForKey(std::string_view keys);

// The text that, written through the channel, shows exactly the given text on
// both screens, so that a name or a caller's line can never act as a code:
// - with backquote codes on, every backquote is doubled (two backquotes show
//   one);
// - with control codes on, each byte the control codes act on (01h, 06h, 07h,
//   0Bh, 17h, 18h, 1Ah) is preceded by Ctrl-K: Ctrl-K followed by one of them
//   stands for that byte itself.
// AVATAR and ANSI sequences (0Ch, 16h, 19h, ESC) are the terminal's business,
// not codes, and pass as they are.
std::string QuoteForOutput(std::string_view text);

// The built-in settings and no half-collected code. The running door never
// needs it (the state lasts the whole run); tests use it to start from a
// known state.
void ResetEmbeddedCodes();
