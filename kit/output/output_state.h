// The output layer's state: one record for each part of the pipeline, held
// together by the one pipeline a door process runs.
//
// Text goes one way: the channel cuts writes into pieces, the centring step
// looks at each piece, the AVATAR collector and the embedded-code expander
// pass text on, the ANSI parser applies it to the screen model (the local
// console's cells), and from there it reaches its two sinks: the caller's
// encoder on the link (plain_screen.h) and the local console view. No stage
// below the channel writes: what needs text of its own (the centring move, a
// plain caller's cursor walk, a prompt shown by its number, an included
// display file) is given back as a value to the channel's driver, which
// writes it through the stages where it belongs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/output/session_above.h"
#include "kit/output/terminal_parser.h"
#include "platform/file_descriptor.h"

// ------------------------------------------------------------ display files

struct DisplayFileState {
  // The keys that abort the output in progress; empty: none are armed.
  std::string AbortKeys;
  // One of AbortKeys was pressed: the rest of the output is dropped while
  // they stay armed.
  bool aborted = false;
  bool DisplayActive = false;  // a display file is being shown
  uint8_t DisplayPaging = 0;   // the paging of the one shown
};

// ---------------------------------------------------------- embedded codes

// The longer control codes, whose text is collected up to an end.
enum class LongerCode : uint8_t { None, Colour, Prompt, Include, Command };

// A code being collected.
struct CodeCollection {
  std::string pending;  // the backquote code so far
  bool ctrlK = false;
  bool ctrlF = false;
  LongerCode longer = LongerCode::None;
  std::string text;  // the longer code's text so far
};

struct EmbeddedCodesState {
  // Kit settings: built in, changed by nothing in the program.
  bool BackquoteCodes = true;
  bool ControlCodes = true;
  std::string IncludeAbortKeys = "sS";  // abort keys of a top-level include
  uint8_t IncludePaging = 1;            // paging of a top-level include
  CodeCollection collecting;
  int includeDepth = 0;  // includes shown inside one another now
  int promptDepth = 0;   // prompts by number written inside one another now
};

// ------------------------------------------------------------ prompt texts

constexpr size_t kLanguageRecordSize = 466;

struct PromptTextsState {
  // The LANGUAGE.RA record in use: the last one tried, or "Default" after the
  // full fall-back. Bytes the kit does not use are carried as they were read.
  uint8_t LanguageRecord[kLanguageRecordSize] = {};
  // Prompts in the open .RAL file; 0 while none is open.
  uint16_t PromptCount = 0;
  // The open .RAL file; not open when there is none.
  FileDescriptor RalFile;

  // Kit settings: built-in values that the system never changes.
  bool LanguageMessages = true;  // say on the local console what could not be used
  bool PromptColours = true;     // give a prompt its stored colour
  std::string FallbackLanguageFile = "ENGLISH.RAL";
};

// ---------------------------------------------------------------- channel

constexpr size_t kTextBufferSize = 128;

// A device's buffer: a write is processed when it is full, and at its end.
struct TextDevice {
  char buffer[kTextBufferSize] = {};
  size_t fill = 0;
};

// The channel's state: the two devices and whether they are bound.
struct TextChannel {
  TextDevice DoorOutput;
  TextDevice DoorInput;
  bool bound = false;
};

// ------------------------------------------------- a plain caller's screen

struct PlainScreen {
  uint8_t lastRow = 0;                     // 0: no positioned screen, the caller gets text as written
  bool streaming = false;                  // a message is going out as written
  bool known = false;                      // shown and the cursor are what the caller has
  int x = 1, y = 1;                        // the caller's cursor
  std::array<std::string, 26> shown;       // rows 1-25 as the caller has them, trailing blanks left out
  uint64_t seenGeneration = ~uint64_t{0};  // the console's generation at the last look
  bool installed = false;                  // joined to the program's waits, once for the process
};

// ----------------------------------------------------------- screen writer

struct ScreenWriterState {
  uint8_t CurrentAttr = 7;  // attribute of every character written locally
  uint8_t RemoteAttr = 7;   // attribute the caller's terminal is known to have
};

// ------------------------------------------------------ terminal emulator

// Everything the local emulator keeps between bytes.
struct TerminalEmulatorState {
  AvatarParser avatar;  // the AVATAR sequence being collected
  AnsiParser ansi;
  bool AvatarInsert = false;       // AVATAR insert mode
  uint8_t savedX = 0, savedY = 0;  // ESC [ s
};

// --------------------------------------------------------------- pipeline

// How the channel's driver shows the display file an include code names:
// DoorDisplayFile, which writes the file through the channel and so sits
// above it; the channel names it through this, given where the pipeline is
// put together, rather than by an include of its file. Returns
// DoorDisplayFile's result.
struct IncludeRunner {
  void* user = nullptr;
  uint8_t (*show)(void* user, std::string_view name, std::string_view keys, uint8_t paging) = nullptr;
};

struct OutputPipeline {
  DisplayFileState display;
  EmbeddedCodesState codes;
  PromptTextsState prompts;
  TextChannel channel;
  PlainScreen plain;
  ScreenWriterState screen;
  TerminalEmulatorState emulator;
  IncludeRunner include;  // set where the pipeline is put together, never reset
  // What the session above gives (key input, the pause, the status line...):
  // a pointer to what the session owns, never a copy.
  const SessionServices* session = &kNoSessionServices;
};

// The pipeline this process runs. It has to be one object at namespace
// scope: the door-program interface (DoorGotoXY, DoorClrScr, DoorTextColor,
// CurrentAttr, the writes...) takes no context, as door programs are
// written against it, so its functions reach their state here.
extern OutputPipeline KitOutput;
