#include "kit/output/prompt_texts.h"

#include "kit/link/text_helpers.h"
#include "platform/file_io.h"

namespace {

struct BuiltinText {
  uint16_t number;
  const char* text;
};

const BuiltinText kBuiltinTexts[] = {
    {1, "Y Yes"},
    {2, "N No"},
    {37, "Sorry, but your access to this system has been suspended by the sysop."},
    {40, "minutes"},
    {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {65, "WARNING -- Time remaining:"},
    {66, "* User Inactivity Timeout, Disconnecting *"},
    {67, "You are about to be disconnected for inactivity!"},
    {68, "YN= Continue? [Yes/no/=]"},
    {69, "Sysop breaking in for a chat:"},
    {71, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
    {102, "Message to"},
    {104, "Aborted."},
    {105, "Processing..."},
    {106, "Message sent"},
    {117, "ON "},
    {118, "OFF"},
    {168, "Callers On-Line to"},
    {169, "Name                         Line   BaudRate   Status     Location"},
    {170, "Browsing"},
    {171, "File Xfer"},
    {172, "Messages"},
    {173, "Door"},
    {174, "Sysop Chat"},
    {175, "Quest'naire"},
    {251, "Sunday"},
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {272, "There is no message text!"},
    {273, "Delete starting at line #"},
    {274, "Delete ending   at line #"},
    {275, "Enter line # to edit"},
    {276, "Maximum length exceeded!"},
    {283, "Begin your message now. Words are wrapped automaticaly."},
    {284, "Maximum of"},
    {285, "lines"},
    {286, "characters per line"},
    {287, "Functions available:"},
    {288, "lines in text"},
    {289, "D Delete"},
    {290, "E Edit line"},
    {291, "R Replace"},
    {292, "I Insert"},
    {293, "H Help"},
    {294, "C Continue"},
    {295, "L List text"},
    {296, "S Save"},
    {297, "Q Quit"},
    {298, "Select:"},
    {299, "Are you sure"},
    {301, "Saving message to disk ..."},
    {302, "Subject :"},
    {303, "Enter the name to use :"},
    {304, "Verifying user ..."},
    {305, "You can't use another user's name!"},
    {306, "You can't use that name, try another"},
    {307, "To      :"},
    {322, "From    :"},
    {332, "Private"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {489, "Nobody"},
    {651, "Unknown"},
    {652, "Male"},
    {653, "Female"},
};

// True only when all size bytes were read: a read that runs past the end of
// the file fails like a read error.
bool ReadAt(off_t at, void* buf, size_t size) { return ReadAllAt(KitOutput.prompts.RalFile, at, buf, size); }

off_t StartOf(uint16_t stored) { return static_cast<off_t>(stored - stored / 256); }

// Prompt n from the open file, coloured; false when a read failed.
bool ReadPrompt(uint16_t n, std::string& text) {
  uint8_t word[2];
  if (!ReadAt(static_cast<off_t>(2) * n, word, sizeof word)) return false;
  const off_t first = StartOf(static_cast<uint16_t>(word[0] | (word[1] << 8)));
  off_t second;
  if (n == KitOutput.prompts.PromptCount) {
    // The last prompt runs to the end of the file: the end stands where the
    // next prompt would start.
    second = FileSizeOf(KitOutput.prompts.RalFile);
    if (second < 0) return false;
  } else {
    if (!ReadAt(static_cast<off_t>(2) * n + 2, word, sizeof word)) return false;
    second = StartOf(static_cast<uint16_t>(word[0] | (word[1] << 8)));
  }
  const size_t length = static_cast<size_t>((second - first - 1) & 0xFF);
  uint8_t buf[1 + 255];
  if (!ReadAt(first, buf, 1 + length)) return false;
  const uint8_t colour = buf[0];
  text.assign(reinterpret_cast<const char*>(buf + 1), length);
  // An FFh anywhere, the dropped tail included, marks a text that starts with
  // key letters: its colour goes after the first space, keeping them in front.
  const bool keyLetters = text.find('\xFF') != std::string::npos;
  while (!text.empty() && (text.back() == '\0' || text.back() == '\xFF')) text.pop_back();
  // A text that is empty here is a prompt the file does not have, whatever
  // its colour byte says: it takes the built-in text, uncoloured.
  if (KitOutput.prompts.PromptColours && colour != 0 && !text.empty()) {
    const std::string code = "`A" + NumToText(colour) + ":";
    size_t at = 0;
    if (keyLetters) {
      const size_t blank = text.find(' ');
      if (blank != std::string::npos) at = blank + 1;
    }
    text.insert(at, code);
    text = CutText(text);
  }
  return true;
}

}  // namespace

std::string BuiltinPromptText(uint16_t number) {
  for (const BuiltinText& b : kBuiltinTexts)
    if (b.number == number) return b.text;
  return {};
}

// Nothing is cached and every read is positioned explicitly, so a lookup
// made by a hotkey handler inside a key poll disturbs no other.
std::string DoorPromptText(uint16_t number) {
  std::string text;
  if (number >= 1 && number <= KitOutput.prompts.PromptCount && KitOutput.prompts.RalFile.IsOpen()) {
    if (!ReadPrompt(number, text)) return {};
  }
  if (text.empty()) text = BuiltinPromptText(number);
  return text;
}
