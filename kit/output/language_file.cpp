// Choosing the caller's language at start-up and keeping its .RAL file open
// for the prompt lookups.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/link/text_helpers.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/session/session_end.h"
#include "kit/session/session_info.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/wait.h"

PromptTextsRec PromptTexts;

namespace {

// DOS cannot open a directory as a file; here open() can, so a name that
// leads to one (an empty directory field, a bare path) is refused the same way.
int OpenReadOnly(const std::string& path) {
  int fd = HostOpenRead(path);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// True only when all size bytes were read.
bool ReadWhole(int fd, off_t at, void* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, static_cast<char*>(buf) + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The messages are for the sysop: the channel to the caller is not bound yet,
// so StdWrite still reaches the local console only.
void ConsoleLine(const std::string& text) { StdWriteLn(text); }

// Reads record n (from 1) of LANGUAGE.RA and checks that its .RAL file opens.
bool LoadLanguage(uint8_t n) {
  int fd = OpenReadOnly(SessionInfo.StartDir + "LANGUAGE.RA");
  if (fd < 0) fd = OpenReadOnly(SessionInfo.SystemDir + "LANGUAGE.RA");
  if (fd < 0) return false;
  struct stat st {};
  const bool sized = fstat(fd, &st) == 0;
  const off_t records = sized ? st.st_size / static_cast<off_t>(kLanguageRecordSize) : 0;
  if (n == 0 || n > records) {
    close(fd);
    return false;
  }
  uint8_t rec[kLanguageRecordSize];
  const bool read = ReadWhole(fd, static_cast<off_t>(n - 1) * static_cast<off_t>(kLanguageRecordSize), rec, sizeof rec);
  close(fd);
  if (!read) return false;
  std::memcpy(PromptTexts.LanguageRecord, rec, sizeof rec);
  const int ral = OpenReadOnly(LanguageRecordFile());
  if (ral < 0) return false;
  close(ral);
  return true;
}

void WaitASecond() { PlatformDelayMs(1000); }

}  // namespace

std::string LanguageRecordName() {
  return RecString(PromptTexts.LanguageRecord, kLanguageRecordSize, languagerec::kName)
      .substr(0, languagerec::kNameMax);
}

// A length byte beyond the field's size would run into the next field; the
// name is never longer than its field.
std::string LanguageRecordFile() {
  return RecString(PromptTexts.LanguageRecord, kLanguageRecordSize, languagerec::kRalFile)
      .substr(0, languagerec::kRalFileMax);
}

std::string LanguageRecordTextDir() {
  return RecString(PromptTexts.LanguageRecord, kLanguageRecordSize, languagerec::kTextDir);
}

void DoorLoadLanguage() {
  // Once per run; a second start in the same process begins afresh.
  DoorCloseLanguage();
  std::memset(PromptTexts.LanguageRecord, 0, sizeof PromptTexts.LanguageRecord);

  uint8_t& language = ExitInfo[exitinfo::kLanguage];
  if (language == 0) language = 1;
  // Language 1 in place of the caller's own is used for this run only; the
  // caller's choice goes back to the host unchanged.
  bool usable = LoadLanguage(language);
  if (!usable) {
    if (PromptTexts.LanguageMessages) {
      ConsoleLine("Unable to use requested .RAL file. Trying language 1.");
      WaitASecond();
    }
    usable = LoadLanguage(1);
  }
  if (!usable) {
    if (PromptTexts.LanguageMessages)
      ConsoleLine("Unable to use language 1. Trying " + PromptTexts.FallbackLanguageFile);
    // Language 0 tells the host that no language of its own was in use.
    language = 0;
    SetRecString(PromptTexts.LanguageRecord, kLanguageRecordSize, languagerec::kName, languagerec::kNameMax, "Default");
    SetRecString(PromptTexts.LanguageRecord, kLanguageRecordSize, languagerec::kRalFile, languagerec::kRalFileMax,
                 Trim(PromptTexts.FallbackLanguageFile));
    const std::string name = LanguageRecordFile();
    const int fd = name.empty() ? -1 : OpenReadOnly(name);
    if (fd < 0) {
      if (PromptTexts.LanguageMessages) {
        const std::string warning = "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
        ConsoleLine(warning);
        WaitASecond();
        DoorLog(warning);
      }
      return;
    }
    close(fd);
  }

  const std::string name = LanguageRecordFile();
  if (name.empty()) return;
  // It opened a moment ago: failing now is a fault of the disk, not a choice.
  const int fd = OpenReadOnly(name);
  if (fd < 0) RunError(DosErrorFromErrno(errno, false));
  uint8_t count[2];
  errno = 0;
  if (!ReadWhole(fd, 0, count, sizeof count)) {
    const int err = errno;
    close(fd);
    RunError(err ? DosErrorFromErrno(err, false) : kErrDiskRead);
  }
  PromptTexts.RalFile = fd;
  PromptTexts.PromptCount = RecWord(count, 0);
}

// The file is closed whenever it is open, also when it holds no prompts.
void DoorCloseLanguage() {
  if (PromptTexts.RalFile >= 0) close(PromptTexts.RalFile);
  PromptTexts.RalFile = -1;
  PromptTexts.PromptCount = 0;
}

void ResetPromptTexts() {
  DoorCloseLanguage();
  PromptTexts = PromptTextsRec{};
}
