#include "kit/link/text_helpers.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/wait.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string TwoDigits(int n) { return PadLeft(NumToText(n), 2, '0'); }

// Value of an upper-case hex digit, or -1.
int HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

std::string CutText(std::string_view text, size_t max) { return std::string(text.substr(0, max)); }

std::string NumToText(int32_t n) {
  // Digits are peeled off while the number is positive, so zero and negative
  // numbers come out as "0": callers only ever show counts and times.
  std::string result;
  while (n > 0) {
    result.insert(result.begin(), static_cast<char>('0' + n % 10));
    n /= 10;
  }
  result = CutText(result, 10);
  if (result.empty()) result = "0";
  return result;
}

std::string CharRun(char ch, uint8_t count) { return std::string(count, ch); }

std::string PadLeft(std::string_view text, int width, char fill) {
  std::string result;
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    result.assign(static_cast<size_t>(width) - text.size(), fill);
  }
  result += text;
  return CutText(result);
}

std::string PadLeftSpaces(std::string_view text, int width) { return PadLeft(text, width, ' '); }

std::string PadRight(std::string_view text, int width, char fill) {
  std::string result(text);
  if (width > 0 && result.size() < static_cast<size_t>(width)) {
    result.append(static_cast<size_t>(width) - result.size(), fill);
  }
  return CutText(result);
}

std::string PadRightSpaces(std::string_view text, int width) { return PadRight(text, width, ' '); }

std::string DateText() {
  LocalDateTime now = NowLocal();
  return TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year % 100);
}

std::string TimeText(bool withSeconds, bool withHundredths) {
  LocalDateTime now = NowLocal();
  std::string result = TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
  if (withSeconds) result += ":" + TwoDigits(now.second);
  if (withHundredths) result += "." + TwoDigits(now.hundredths);
  return result;
}

char LastChar(std::string_view text) { return text.empty() ? '\0' : text.back(); }

bool IsBlank(char ch) {
  uint8_t c = static_cast<uint8_t>(ch);
  return c == 0x00 || c == 0x09 || c == 0x20 || c == 0xFF;
}

std::string TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return CutText(text.substr(start));
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return CutText(text.substr(0, end));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string DirWithSlash(std::string_view text) {
  std::string result = Trim(text);
  char last = LastChar(result);
  if (!result.empty() && last != ':' && last != '\\' && last != '/') result += '/';
  return CutText(result);
}

char UpCaseChar(char ch) {
  uint8_t c = static_cast<uint8_t>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  // The accented code page 437 letters that have an upper-case form.
  switch (c) {
    case 0x81: return static_cast<char>(0x9A);  // u diaeresis
    case 0x82: return static_cast<char>(0x90);  // e acute
    case 0x84: return static_cast<char>(0x8E);  // a diaeresis
    case 0x86: return static_cast<char>(0x8F);  // a ring
    case 0x87: return static_cast<char>(0x80);  // c cedilla
    case 0x91: return static_cast<char>(0x92);  // ae
    case 0x94: return static_cast<char>(0x99);  // o diaeresis
    case 0xA4: return static_cast<char>(0xA5);  // n tilde
    default: return ch;
  }
}

std::string UpCaseText(std::string_view text) {
  std::string result = CutText(text);
  for (char& ch : result) ch = UpCaseChar(ch);
  return result;
}

int32_t TextToNum(std::string_view text) {
  std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  if (i == t.size()) return 0;  // empty, or a sign alone
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    value = value * 10 + (t[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) return 0;  // past the 32-bit range either way
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

std::string ByteToHex(uint8_t b) { return std::string{kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

uint8_t HexToByte(std::string_view text) {
  uint8_t value = 0;
  for (char ch : UpCaseText(text)) {
    int digit = HexDigitValue(ch);
    if (digit < 0) continue;
    value = static_cast<uint8_t>(value * 16 + digit);  // older digits fall off the top
  }
  return value;
}

void DetectMultitasker() {
  // Nothing to detect: the local screen is always the in-memory grid, and the
  // direct-video switch belongs to start-up.
}

void ReleaseTimeSlice() { PlatformWaitForTick(); }

// A decimal number after optional blanks and sign, and nothing after it.
bool ParseDecimal(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
    if (n > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  value = static_cast<int32_t>(n);
  return true;
}
