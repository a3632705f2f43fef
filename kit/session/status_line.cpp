#include "kit/session/status_line.h"

#include <string>

#include "kit/link/screen_writer.h"
#include "kit/link/text_helpers.h"
#include "kit/session/session_info.h"
#include "platform/console.h"

bool StatusLocked = false;

namespace {

// The texts of rows 24 and 25 for page p; the page contents come with the
// sysop's status pages.
void PageTexts(uint8_t p, std::string& a, std::string& b) {
  (void)p;
  a.clear();
  b.clear();
}

uint8_t StatusColor() {
  return static_cast<uint8_t>(HostConfig[hostconfig::kStatusBack] * 16 + HostConfig[1524]);
}

}  // namespace

void DoorStatusLine(uint8_t p) {
  if (p == StatusPage()) return;
  if (p >= 11 && p <= 20) {
    p = static_cast<uint8_t>(p - 10);
  } else if (p < 1 || p > 20) {
    return;
  }
  std::string a, b;
  PageTexts(p, a, b);
  const uint8_t saved = CurrentAttr;
  CurrentAttr = p == 10 ? 7 : StatusColor();
  if (!(p == 10 && StatusPage() == 10)) {
    PutTextAt(0, 23, PadRightSpaces(CutText(a, 80), 80));
    PutTextAt(0, 24, PadRightSpaces(CutText(b, 80), 80));
  }
  CurrentAttr = saved;
  // The window changes; the cursor keeps its place on the screen.
  int x = ConsoleWhereX();
  int y = ConsoleWhereY();
  if (p == 10) {
    ConsoleSetWindow(1, 1, 80, 25);
  } else {
    ConsoleSetWindow(1, 1, 80, 23);
    if (y > 23) y = 23;
  }
  ConsoleGotoXY(x, y);
  StatusPage() = p;
}

void StatusLineRefresh() {}
