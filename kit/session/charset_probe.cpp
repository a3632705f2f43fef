/*
 * Settles the character set of a remote caller's link, from the host option or, on Auto with ANSI,
 * by probing the terminal. The probe sends a character and a cursor query, then polls the line,
 * running FindCursorReport over everything received so far because a reply may arrive in pieces.
 * Input that is not the reply goes to the caller's key queue.
 */
#include "kit/session/charset_probe.h"

#include <string>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/screen_writer.h"
#include "platform/host_options.h"
#include "platform/wait.h"

namespace {

constexpr unsigned kProbeLimitMs = 1000;
constexpr unsigned kProbeStepMs = 10;

bool TerminalSpeaksUtf8(KeyInputState& keys) {
  // From column 1, e-acute (U+00E9) in UTF-8: one column on a UTF-8 terminal, two glyphs
  // on a code page 437 one.
  ComSendString("\r\xC3\xA9\x1b[6n");
  std::string received;
  CursorReport report;
  for (unsigned waited = 0; waited <= kProbeLimitMs && report.column < 0; waited += kProbeStepMs) {
    while (report.column < 0 && ComCharReady()) {
      received += static_cast<char>(ComReadChar());
      report = FindCursorReport(received);
    }
    if (report.column < 0) PlatformDelayMs(kProbeStepMs);
  }
  // Returns to column 1 and erases the line, so the test character does not stay on screen.
  ComSendString("\r\x1b[K");
  // Keys the caller typed meanwhile are kept for the door, as they came.
  if (report.column >= 0) received.erase(report.start, report.end - report.start);
  keys.RemoteKeyQueue += received;
  // Two glyphs give column 3 and a silent terminal leaves -1, so neither turns UTF-8 on.
  return report.column == 2;
}

}  // namespace

CursorReport FindCursorReport(std::string_view s) {
  for (size_t at = s.find("\x1b["); at != std::string_view::npos; at = s.find("\x1b[", at + 1)) {
    size_t i = at + 2;
    int row = 0, column = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) row = row * 10 + (s[i++] - '0'), ++digits;
    // At most four digits are read, so the number cannot overflow; a fifth fails here and the
    // search goes on at the next ESC [.
    if (digits == 0 || i >= s.size() || s[i] != ';') continue;
    ++i;
    digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) column = column * 10 + (s[i++] - '0'), ++digits;
    if (digits == 0 || i >= s.size() || s[i] != 'R') continue;
    return CursorReport{column, at, i + 1};
  }
  return CursorReport{};
}

void ChooseCallerCharset(KeyInputState& keys) {
  if (ThisHost().info.LocalMode || Emulation() == EmulationKind::Avatar) return;
  switch (HostOptions.charset) {
    case CallerCharset::Cp437: return;
    case CallerCharset::Utf8: ComSetUtf8(true, Emulation() == EmulationKind::Ansi); return;
    case CallerCharset::Auto:
      if (Emulation() == EmulationKind::Ansi) ComSetUtf8(TerminalSpeaksUtf8(keys));
      return;
  }
}
