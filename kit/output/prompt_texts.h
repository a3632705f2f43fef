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

#include "kit/output/output_state.h"

namespace languagerec {
constexpr size_t kName = 0;       // language name: counted string of at most 20
constexpr size_t kRalFile = 22;   // .RAL file name (path as stored): counted string of at most 60
constexpr size_t kTextDir = 144;  // text-file directory, used for display files: counted string
constexpr size_t kNameMax = 20;
constexpr size_t kRalFileMax = 60;
}  // namespace languagerec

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
