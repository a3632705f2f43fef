/*
 * Keeps a directory of numbered message files: it lists them in order, reads one within a size
 * limit, adds new ones and clears out stale temporary files. Writing builds on listing, since
 * WriteNewMessage starts from the highest number found, fills a temporary file and then links it
 * to a numbered name. No state is held between calls; the directory itself is what concurrent
 * writers share. Names are appended straight to dir, so dir must end in a slash.
 */
#include "door/echo_area.h"

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/directory.h"
#include "platform/file_info.h"
#include "platform/file_io.h"
#include "platform/hostfs.h"
#include "platform/limited_read.h"
#include "platform/test_crash.h"

namespace {

// WriteTemporary creates names with this prefix and RemoveLeftovers finds them by it, so files
// left under an older prefix would no longer be cleared.
constexpr const char* kTemporaryPrefix = ".quipwall-";

// "N.msg", N decimal without a sign; the case of ".msg" does not matter
// when reading.
bool MessageNumber(const char* name, uint32_t& number) {
  const size_t len = std::strlen(name);
  // Four characters are ".msg", which leaves one to ten digits, as many as the largest 32-bit
  // number has.
  if (len < 5 || len > 14 || strcasecmp(name + len - 4, ".msg") != 0) return false;
  // Ten digits can reach 9999999999, which overflows 32 bits, so the sum is kept in 64 and checked
  // against the range afterwards.
  uint64_t n = 0;
  for (size_t i = 0; i + 4 < len; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  if (n == 0 || n > UINT32_MAX) return false;
  number = static_cast<uint32_t>(n);
  return true;
}

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A temporary file in dir holding bytes, synced; its name in tmp. The name
// does not end in .msg, so no scanner takes it for a message.
bool WriteTemporary(const std::string& dir, const std::string& bytes, std::string& tmp, std::string& error) {
  FileDescriptor file;
  if (const int err = CreateTemporaryFile(dir + kTemporaryPrefix, 0644, file, tmp); err != 0) {
    error = Reason("cannot create a file in " + dir, err);
    return false;
  }
  int err = HostWriteAll(file.fd, bytes) ? SyncFile(file) : errno;
  // The file is closed even after a failed write, but a close error counts only if nothing failed
  // earlier, so the first cause is the one reported.
  if (const int closed = file.Close(); err == 0) err = closed;
  if (err != 0) {
    RemoveFile(tmp);
    error = Reason("cannot write " + tmp, err);
  }
  return err == 0;
}

}  // namespace

bool ListAreaMessages(const std::string& dir, std::vector<AreaMessage>& messages, std::string& error) {
  messages.clear();
  std::vector<std::string> names;
  if (!ListDirectory(dir, names)) {
    error = Reason("cannot read the area directory " + dir, errno);
    return false;
  }
  for (std::string& name : names) {
    uint32_t n;
    if (MessageNumber(name.c_str(), n) && n >= kFirstMessageNumber) messages.push_back(AreaMessage{n, std::move(name)});
  }
  // "016.msg" and "16.msg" both count as 16; ordering them by name makes the result independent of
  // the directory's own order.
  std::sort(messages.begin(), messages.end(), [](const AreaMessage& a, const AreaMessage& b) {
    return a.number != b.number ? a.number < b.number : a.name < b.name;
  });
  return true;
}

bool ListAreaMessages(const std::string& dir, std::vector<uint32_t>& numbers, std::string& error) {
  std::vector<AreaMessage> messages;
  numbers.clear();
  if (!ListAreaMessages(dir, messages, error)) return false;
  // Equal numbers are neighbours after the sort, so comparing with the last one kept is enough: 2,
  // 16, 16 gives 2, 16.
  for (const AreaMessage& m : messages)
    if (numbers.empty() || numbers.back() != m.number) numbers.push_back(m.number);
  return true;
}

bool ReadAreaMessage(const std::string& dir, const std::string& name, std::string& bytes, std::string& why) {
  // Anyone who may write the area may put anything at a message's name: a
  // link to a file only the door's user may read, a FIFO nobody writes to.
  const int err = ReadLimitedFile(dir + name, kMaxMessageBytes, /*followLink=*/false, bytes, why);
  // The text spells out kMaxMessageBytes and has to change with it.
  if (err == EFBIG) why = "larger than 64 KiB";
  return err == 0;
}

bool WriteNewMessage(const std::string& dir, const std::string& bytes, uint32_t& number, std::string& error) {
  std::vector<uint32_t> existing;
  if (!ListAreaMessages(dir, existing, error)) return false;
  std::string tmp;
  if (!WriteTemporary(dir, bytes, tmp, error)) return false;
  CrashPointForTests("in-message");
  uint32_t n = existing.empty() ? kFirstMessageNumber : std::max(existing.back() + 1, kFirstMessageNumber);
  for (;; ++n) {
    if (n == 0) {
      RemoveFile(tmp);
      error = "no message number left in " + dir;
      return false;
    }
    const std::string name = dir + std::to_string(n) + ".msg";
    if (LinkNewName(tmp, name)) break;
    // EEXIST means the number was taken after the listing, so the next one is tried: if 17.msg has
    // appeared, the same temporary file is linked as 18.msg. Any other error ends the attempt.
    if (errno != EEXIST) {
      error = Reason("cannot create " + name, errno);
      RemoveFile(tmp);
      return false;
    }
  }
  // This drops only the temporary name; the message lives on under its number.
  RemoveFile(tmp);
  SyncDirectory(dir);
  number = n;
  return true;
}

void RemoveLeftovers(const std::string& dir, int minAgeSeconds) {
  std::vector<std::string> names;
  if (!ListDirectory(dir, names)) return;
  const time_t now = time(nullptr);
  const size_t prefix = std::strlen(kTemporaryPrefix);
  for (const std::string& name : names) {
    if (name.compare(0, prefix, kTemporaryPrefix) != 0) continue;
    const std::string path = dir + name;
    FileInfo info;
    // A file exactly minAgeSeconds old goes: with 600, one modified 599 seconds ago stays.
    if (PathInfo(path, info, false) && info.regular && now - info.modified >= minAgeSeconds) RemoveFile(path);
  }
}
