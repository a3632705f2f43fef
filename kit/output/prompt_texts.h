// Numbered prompt texts: from the caller's language file (.RAL), or the kit's
// built-in text when the file has none.
//
// The host lists its languages in LANGUAGE.RA, one 466-byte record each; the
// caller's exit record names the language by number (from 1). A .RAL file is
// a 16-bit count N, then N 16-bit stored positions (prompt k's at file position
// 2k), then the prompts, each a colour byte followed by its text. A stored
// position v means file position v - v div 256.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_descriptor.h"

constexpr size_t kLanguageRecordSize = 466;

namespace languagerec {
constexpr size_t kName = 0;       // language name: counted string of at most 20
constexpr size_t kRalFile = 22;   // .RAL file name (path as stored): counted string of at most 60
constexpr size_t kTextDir = 144;  // text-file directory, used for display files: counted string
constexpr size_t kNameMax = 20;
constexpr size_t kRalFileMax = 60;
}  // namespace languagerec

struct PromptTextsRec {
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
extern PromptTextsRec PromptTexts;

// Closes the .RAL file and returns to the built-in settings (for tests).
void ResetPromptTexts();

std::string LanguageRecordName();
std::string LanguageRecordFile();
std::string LanguageRecordTextDir();

// Finds the caller's language and opens its .RAL file, falling back to
// language 1 and then to FallbackLanguageFile. Run once, before the output
// channel is bound. A file that was found but cannot then be opened or read
// is a run-time error.
void DoorLoadLanguage();
// Closes the .RAL file; PromptCount becomes 0.
void DoorCloseLanguage();

// Prompt number from the .RAL file (with its colour as an attribute code) or
// built in; empty when neither has it or a read of the file failed.
std::string DoorPromptText(uint16_t number);

// The kit's own text for a prompt number, empty when it has none.
std::string BuiltinPromptText(uint16_t number);
