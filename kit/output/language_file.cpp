// Choosing the caller's language at start-up and keeping its .RAL file open
// for the prompt lookups.
#include <cerrno>
#include <cstring>

#include "kit/link/text_helpers.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/kit_log.h"
#include "kit/link/session_info.h"
#include "platform/file_info.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/wait.h"

uint8_t LanguageRecord[kLanguageRecordSize];
uint16_t PromptCount = 0;
FileDescriptor RalFile;

bool LanguageMessages = true;
bool PromptColours = true;
std::string FallbackLanguageFile = "ENGLISH.RAL";

namespace {

// DOS cannot open a directory as a file; here open() can, so a name that
// leads to one (an empty directory field, a bare path) is refused the same way.
FileDescriptor OpenReadOnly(const std::string& path) {
  FileDescriptor file = HostOpenRead(path);
  if (!file.IsOpen()) return file;
  FileInfo info;
  if (!DescriptorInfo(file.fd, info) || !info.regular) {
    file.Close();
    errno = EACCES;
  }
  return file;
}

// The messages are for the sysop: the channel to the caller is not bound yet,
// so StdWrite still reaches the local console only.
void ConsoleLine(const std::string& text) { StdWriteLn(text); }

// Reads record n (from 1) of LANGUAGE.RA and checks that its .RAL file opens.
bool LoadLanguage(uint8_t n) {
  FileDescriptor file = OpenReadOnly(SessionInfo.StartDir + "LANGUAGE.RA");
  if (!file.IsOpen()) file = OpenReadOnly(SessionInfo.SystemDir + "LANGUAGE.RA");
  if (!file.IsOpen()) return false;
  const off_t size = FileSizeOf(file);
  const off_t records = size >= 0 ? size / static_cast<off_t>(kLanguageRecordSize) : 0;
  if (n == 0 || n > records) return false;
  uint8_t rec[kLanguageRecordSize];
  const bool read =
      ReadAllAt(file, static_cast<off_t>(n - 1) * static_cast<off_t>(kLanguageRecordSize), rec, sizeof rec);
  if (!read) return false;
  std::memcpy(LanguageRecord, rec, sizeof rec);
  return OpenReadOnly(LanguageRecordFile()).IsOpen();
}

void WaitASecond() { PlatformDelayMs(1000); }

}  // namespace

std::string LanguageRecordName() {
  return RecString(LanguageRecord, kLanguageRecordSize, languagerec::kName).substr(0, languagerec::kNameMax);
}

// A length byte beyond the field's size would run into the next field; the
// name is never longer than its field.
std::string LanguageRecordFile() {
  return RecString(LanguageRecord, kLanguageRecordSize, languagerec::kRalFile).substr(0, languagerec::kRalFileMax);
}

std::string LanguageRecordTextDir() { return RecString(LanguageRecord, kLanguageRecordSize, languagerec::kTextDir); }

void DoorLoadLanguage() {
  // Once per run; a second start in the same process begins afresh.
  DoorCloseLanguage();
  std::memset(LanguageRecord, 0, sizeof LanguageRecord);

  uint8_t& language = ExitInfo[exitinfo::kLanguage];
  if (language == 0) language = 1;
  // Language 1 in place of the caller's own is used for this run only; the
  // caller's choice goes back to the host unchanged.
  bool usable = LoadLanguage(language);
  if (!usable) {
    if (LanguageMessages) {
      ConsoleLine("Unable to use requested .RAL file. Trying language 1.");
      WaitASecond();
    }
    usable = LoadLanguage(1);
  }
  if (!usable) {
    if (LanguageMessages) ConsoleLine("Unable to use language 1. Trying " + FallbackLanguageFile);
    // Language 0 tells the host that no language of its own was in use.
    language = 0;
    SetRecString(LanguageRecord, kLanguageRecordSize, languagerec::kName, languagerec::kNameMax, "Default");
    SetRecString(LanguageRecord, kLanguageRecordSize, languagerec::kRalFile, languagerec::kRalFileMax,
                 Trim(FallbackLanguageFile));
    const std::string name = LanguageRecordFile();
    if (name.empty() || !OpenReadOnly(name).IsOpen()) {
      if (LanguageMessages) {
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
  if (!file.IsOpen()) RunError(DosErrorFromErrno(errno, false));
  uint8_t count[2];
  errno = 0;
  if (!ReadAllAt(file, 0, count, sizeof count)) RunError(errno ? DosErrorFromErrno(errno, false) : kErrDiskRead);
  RalFile = std::move(file);
  PromptCount = RecWord(count, 0);
}

// The file is closed whenever it is open, also when it holds no prompts.
void DoorCloseLanguage() {
  RalFile.Close();
  PromptCount = 0;
}
