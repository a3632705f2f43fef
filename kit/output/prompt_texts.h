// Numbered prompt texts: from the caller's language file, or the kit's
// built-in text when the file has none.
#pragma once
#include <cstdint>
#include <string>

std::string DoorPromptText(uint16_t number);

// Opens the caller's language file; closes it at the end.
void DoorLoadLanguage();
void DoorCloseLanguage();

// The kit's own text for a prompt number, empty when it has none.
std::string BuiltinPromptText(uint16_t number);
