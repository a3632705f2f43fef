// The kit's text and number helpers. Texts are code page 437 bytes held in
// std::string and never longer than 255 bytes (the counted strings of the
// host's records); a longer result is cut at 255.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kMaxText = 255;

// Cuts a text to the counted-string maximum.
std::string CutText(std::string_view text, size_t max = kMaxText);

std::string NumToText(int32_t n);  // decimal, no sign: 0 and negatives give "0"
std::string CharRun(char ch, uint8_t count);
std::string PadLeft(std::string_view text, int width, char fill);
std::string PadLeftSpaces(std::string_view text, int width);
std::string PadRight(std::string_view text, int width, char fill);
std::string PadRightSpaces(std::string_view text, int width);

std::string DateText();                                       // "MM-DD-YY"
std::string TimeText(bool withSeconds, bool withHundredths);  // "HH:MM[:SS[.hh]]"

char LastChar(std::string_view text);  // '\0' for an empty text
bool IsBlank(char ch);                 // 00h, tab, space, FFh
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

// A directory ready for a file name to be appended: trimmed, and a '/' added
// unless it is empty or already ends in ':', '\' or '/'. Host paths written
// the DOS way (backslashes, a drive letter) are mapped when files are opened
// (platform/hostfs.h), so either form works here.
std::string DirWithSlash(std::string_view text);

char UpCaseChar(char ch);
std::string UpCaseText(std::string_view text);
int32_t TextToNum(std::string_view text);  // 0 when not a number
// A decimal number after optional blanks and sign, and nothing after it;
// false when the text is no such number or it does not fit 32 bits.
bool ParseDecimal(std::string_view text, int32_t& value);
std::string ByteToHex(uint8_t b);
uint8_t HexToByte(std::string_view text);

// Multitasker support: there is no DESQview here; the local screen is the
// in-memory grid, and giving up the time slice sleeps in the kernel until the
// next clock tick or until input arrives.
void DetectMultitasker();
void ReleaseTimeSlice();
