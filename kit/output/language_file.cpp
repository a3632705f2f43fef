// Choosing the caller's language at start-up and keeping its .RAL file open
// for the prompt lookups.
#include <cerrno>
#include <cstring>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "platform/file_info.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/wait.h"

namespace {

// DOS cannot open a directory as a file; here open() can, so a name that
// leads to one (an empty directory field, a bare path) is refused the same way.
FileDescriptor OpenReadOnly(const std::string& path) {
  FileDescriptor file = HostOpenRead(ThisHost().info.dirs, path);
  if (!file.IsOpen()) return file;
  FileInfo info;
  if (!DescriptorInfo(file.fd, info) || !info.regular) {
    file.Close();
    errno = EACCES;
  }
  return file;
}

// The messages are for the sysop: the channel to the caller is not bound yet,
// so WriteText still reaches the local console only.
void ConsoleLine(const std::string& text) { WriteLine(text); }

// Reads record n (from 1) of LANGUAGE.RA and checks that its .RAL file opens.
bool LoadLanguage(uint8_t n) {
  FileDescriptor file = OpenReadOnly(ThisHost().info.StartDir + "LANGUAGE.RA");
  if (!file.IsOpen()) file = OpenReadOnly(ThisHost().info.SystemDir + "LANGUAGE.RA");
  if (!file.IsOpen()) return false;
  const off_t size = FileSizeOf(file);
  const off_t records = size >= 0 ? size / static_cast<off_t>(kLanguageRecordSize) : 0;
  if (n == 0 || n > records) return false;
  uint8_t rec[kLanguageRecordSize];
  const bool read =
      ReadAllAt(file, static_cast<off_t>(n - 1) * static_cast<off_t>(kLanguageRecordSize), rec, sizeof rec);
  if (!read) return false;
  std::memcpy(KitOutput.prompts.LanguageRecord, rec, sizeof rec);
  return OpenReadOnly(LanguageRecordFile()).IsOpen();
}

void WaitASecond() { PlatformDelayMs(1000); }

}  // namespace

std::string LanguageRecordName() {
  return RecString(KitOutput.prompts.LanguageRecord, kLanguageRecordSize, languagerec::kName)
      .substr(0, languagerec::kNameMax);
}

// A length byte beyond the field's size would run into the next field; the
// name is never longer than its field.
std::string LanguageRecordFile() {
  return RecString(KitOutput.prompts.LanguageRecord, kLanguageRecordSize, languagerec::kRalFile)
      .substr(0, languagerec::kRalFileMax);
}

std::string LanguageRecordTextDir() {
  return RecString(KitOutput.prompts.LanguageRecord, kLanguageRecordSize, languagerec::kTextDir);
}

void DoorLoadLanguage() {
  // Once per run; a second start in the same process begins afresh.
  DoorCloseLanguage();
  std::memset(KitOutput.prompts.LanguageRecord, 0, sizeof KitOutput.prompts.LanguageRecord);

  uint8_t& language = ThisHost().exitInfo[exitinfo::kLanguage];
  if (language == 0) language = 1;
  // Language 1 in place of the caller's own is used for this run only; the
  // caller's choice goes back to the host unchanged.
  bool usable = LoadLanguage(language);
  if (!usable) {
    if (KitOutput.prompts.LanguageMessages) {
      ConsoleLine("Unable to use requested .RAL file. Trying language 1.");
      WaitASecond();
    }
    usable = LoadLanguage(1);
  }
  if (!usable) {
    if (KitOutput.prompts.LanguageMessages)
      ConsoleLine("Unable to use language 1. Trying " + KitOutput.prompts.FallbackLanguageFile);
    // Language 0 tells the host that no language of its own was in use.
    language = 0;
    SetRecString(KitOutput.prompts.LanguageRecord, kLanguageRecordSize, languagerec::kName, languagerec::kNameMax,
                 "Default");
    SetRecString(KitOutput.prompts.LanguageRecord, kLanguageRecordSize, languagerec::kRalFile, languagerec::kRalFileMax,
                 Trim(KitOutput.prompts.FallbackLanguageFile));
    const std::string name = LanguageRecordFile();
    if (name.empty() || !OpenReadOnly(name).IsOpen()) {
      if (KitOutput.prompts.LanguageMessages) {
        const std::string warning = "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
        ConsoleLine(warning);
        WaitASecond();
        DoorLog(warning);
      }
      return;
    }
  }

  const std::string name = LanguageRecordFile();
  if (name.empty()) return;
  // It opened a moment ago: failing now is a fault of the disk, not a choice.
  FileDescriptor file = OpenReadOnly(name);
  if (!file.IsOpen()) FailWithRunTimeError(DosErrorFromErrno(errno, false));
  uint8_t count[2];
  errno = 0;
  if (!ReadAllAt(file, 0, count, sizeof count))
    FailWithRunTimeError(errno ? DosErrorFromErrno(errno, false) : kErrDiskRead);
  KitOutput.prompts.RalFile = std::move(file);
  KitOutput.prompts.PromptCount = RecWord(count, 0);
}

// The file is closed whenever it is open, also when it holds no prompts.
void DoorCloseLanguage() {
  KitOutput.prompts.RalFile.Close();
  KitOutput.prompts.PromptCount = 0;
}

void ResetPromptTexts() {
  DoorCloseLanguage();
  KitOutput.prompts = PromptTextsState{};
}
