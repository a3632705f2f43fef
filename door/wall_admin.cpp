/*
 * Carries out one wall command for each run of the program. WallAdminRequested picks out the
 * command lines that belong here; WallAdminMain then parses the arguments, refuses bad
 * combinations, sets HomeDir and hands over to the command's own function, whose result becomes
 * the exit code. The listings and the page only read the wall, and treat a missing one as empty.
 * Delete and import go through Changing, which puts signal handling around the change. Results go
 * to standard output or the page, complaints to standard error.
 */
#include "door/wall_admin.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "door/echo_import.h"
#include "door/echo_pending.h"
#include "door/wall_store.h"
#include "door/wall_web.h"
#include "kit/link/session_info.h"
#include "kit/session/startup.h"
#include "platform/cp437.h"
#include "platform/file_replace.h"
#include "platform/hostfs.h"
#include "platform/utc_time.h"
#include "platform/wait.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kList = "--wall-list";
constexpr std::string_view kImport = "--wall-import";
constexpr std::string_view kDelete = "--wall-delete";
constexpr std::string_view kHtml = "--wall-html";
constexpr std::string_view kRaw = "--raw";
constexpr std::string_view kJson = "--json";

enum class WallAction { None, List, Delete, Import, Html };

struct WallCommand {
  WallAction action = WallAction::None;
  bool raw = false;
  bool json = false;
  std::string number;  // as given, for --wall-delete
  std::string page;    // as given, for --wall-html
};

int Usage(const std::string& problem) {
  std::fprintf(stderr, "quipwall: %s\n", problem.c_str());
  return kExitUsage;
}

// The entry number of a --wall-delete value: 1 to 11, digits only; 0 if bad.
int EntryNumber(std::string_view text) {
  // Two characters are enough for 11, and the limit also keeps n from overflowing. "11" gives 1,
  // then 1 * 10 + 1 = 11; "07" gives 7; "12" passes the loop and is refused by the range below.
  if (text.empty() || text.size() > 2) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= kWallEntries ? n : 0;
}

// The characters of a coded line, without their colour bytes.
std::string TextOf(std::string_view coded) {
  std::string text;
  // The characters sit at the odd offsets of the pairs: "7H7i" gives "Hi". A last colour byte
  // without its character adds nothing.
  for (size_t i = 1; i < coded.size(); i += 2) text += coded[i];
  return text;
}

// A slot no line has filled is stored as author " " and line "(", a colour byte alone, so neither
// field need be an empty string. Entries of a wall not made yet have both empty and pass the same
// test.
bool IsEmptyEntry(const WallEntry& e) {
  return TextOf(e.line).empty() && e.author.find_first_not_of(' ') == std::string::npos;
}

std::string Readable(const WallEntry& e) {
  if (IsEmptyEntry(e)) return "(empty)";
  // The author field carries its own separator, so nothing is put between the two. The colour
  // bytes go before the conversion, or they would show up as characters.
  return Cp437ToUtf8(e.author + TextOf(e.line));
}

std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    // Where char is signed, byte E8h would otherwise reach %X as a negative int, print as FFFFFFE8
    // and be cut to \xFF by the buffer.
    const auto b = static_cast<uint8_t>(c);
    // The quote and the backslash are written as hex too (\x22 and \x5C), so a quote in the output
    // can only be a delimiter and a backslash only starts an escape.
    if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\') {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

std::string WallPath() { return HostNativePath(WallFilePath()); }

// The wall for a listing or a page: a wall not made yet (no caller has come)
// is eleven empty entries.
int ReadWallForShowing(WallContents& store) {
  const int err = ReadWallFile(store);
  if (err == ENOENT) {
    store = WallContents{};
    return 0;
  }
  if (err != 0) std::fprintf(stderr, "quipwall: cannot read %s: %s\n", WallPath().c_str(), std::strerror(err));
  return err;
}

int ListWall(bool raw) {
  WallContents store;
  if (ReadWallForShowing(store) != 0) return kExitFileFailed;
  std::string out;
  for (int number = 1; number <= kWallEntries; ++number) {
    // Numbers count from the newest but the array starts with the oldest: number 1 is index 11 - 1
    // = 10, number 11 is index 0.
    const WallEntry& e = store.entries[WallIndexOfNumber(number)];
    char label[8];
    std::snprintf(label, sizeof label, "%2d  ", number);
    if (raw) {
      out += label + std::string("author ") + Quoted(e.author) + "\n";
      out += "    line   " + Quoted(e.line) + "\n";
    } else {
      out += label + Readable(e) + "\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Standard output may be buffered, so a full disk can show up as late as this flush; its result
  // therefore decides the exit code.
  return std::fflush(stdout) == 0 ? kExitDone : kExitFileFailed;
}

// The name colours come from the door's QUIPWALL.CFG; with none, the setup
// program's defaults.
bool ReadConfigForShowing(DoorConfig& config) {
  const std::string path = ThisHost().info.HomeDir + kConfigFileName;
  std::string bytes, why;
  if (!HostReadFile(path, bytes, &why)) {
    // errno must be looked at before any other call can change it. Only a missing file means
    // defaults; any other failure is reported, so that wrong colours are not shown as if they were
    // the configured ones.
    if (errno == ENOENT) {
      config = DefaultDoorConfig();
      return true;
    }
    std::fprintf(stderr, "quipwall: cannot read %s: %s\n", HostNativePath(path).c_str(), why.c_str());
    return false;
  }
  const ConfigParse parse = ParseDoorConfig(bytes, config);
  if (parse.fault == ConfigFault::None) return true;
  std::fprintf(stderr, "quipwall: %s in %s\n", ConfigFaultText(parse).c_str(),
               HostNativePath(ThisHost().info.HomeDir).c_str());
  return false;
}

int ListWallJson() {
  WallContents store;
  DoorConfig config{};
  // The order matters for the messages: when the wall cannot be read the configuration is not
  // tried, so one failure gives one complaint.
  if (ReadWallForShowing(store) != 0 || !ReadConfigForShowing(config)) return kExitFileFailed;
  const std::string out = WallJson(store, config);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitDone : kExitFileFailed;
}

// The page is replaced whole, so a web server never serves half of one; a
// link at its name that another user planted is refused.
int WriteWallPage(const std::string& page) {
  WallContents store;
  DoorConfig config{};
  if (ReadWallForShowing(store) != 0 || !ReadConfigForShowing(config)) return kExitFileFailed;
  ReplaceOptions options;
  // Everyone may read the page, so a web server running under another account can open it; only
  // the owner may write.
  options.newMode = 0644;
  if (const int err = ReplaceFile(page, WallHtmlPage(store, config, UtcTimestampNow()), options); err != 0) {
    std::fprintf(stderr, "quipwall: cannot write %s: %s\n", page.c_str(), std::strerror(err));
    return kExitFileFailed;
  }
  return kExitDone;
}

// The number counts in the wall as read again under the lock, and `deleted` is filled there as
// well. The line printed is thus the entry that really went, even if a caller added one after the
// sysop's listing.
int DeleteEntry(int number) {
  WallEntry deleted;
  // What a door or an import that died left beside the wall is settled
  // before the wall changes: it is known by the wall it goes with.
  WallChangeSteps steps;
  steps.first = [](const std::string& wall) {
    SettleUnfinishedWallWork(wall,
                             [](const std::string& text) { std::fprintf(stderr, "quipwall: %s\n", text.c_str()); });
  };
  if (const int err = DeleteWallEntry(number, deleted, steps); err != 0) {
    std::fprintf(stderr, "quipwall: cannot delete entry %d from %s: %s\n", number, WallPath().c_str(),
                 std::strerror(err));
    return kExitFileFailed;
  }
  std::printf("deleted %d  %s\n", number, Readable(deleted).c_str());
  return std::fflush(stdout) == 0 ? kExitDone : kExitFileFailed;
}

// A command that changes the wall takes the termination signals itself: one
// that comes while it waits for the wall's lock ends the wait (the wall is
// left as it was), one that comes while it changes the wall lets the change
// finish whole; either way the command then ends here.
[[noreturn]] void EndOnSignal(int signo) {
  std::fprintf(stderr, "quipwall: ended by signal %d (%s)\n", signo, strsignal(signo));
  std::fflush(stdout);
  std::exit(kExitFileFailed);
}

// `change` is a plain function pointer, so only a function or a lambda without captures fits. The
// import needs no number and is given 0.
int Changing(int (*change)(int), int arg) {
  PlatformInstallSignals();
  PlatformSetSignalHandler(EndOnSignal);
  const int code = change(arg);
  PlatformTakeSignals();
  return code;
}

// The "=" forms are compared with the "=" included: "--wall-delete=3" is cut to 14 characters and
// matches, "--wall-deleted" does not. A shorter argument is simply compared whole.
bool IsAction(std::string_view arg) {
  return arg == kList || arg == kDelete || arg == kImport || arg == kHtml ||
         arg.substr(0, kDelete.size() + 1) == "--wall-delete=" || arg.substr(0, kHtml.size() + 1) == "--wall-html=";
}

}  // namespace

// --raw or --json alone counts as well, so that WallAdminMain answers it with a usage message and
// the door does not start.
bool WallAdminRequested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsAction(argv[i]) || argv[i] == kRaw || argv[i] == kJson) return true;
  return false;
}

int WallAdminMain(int argc, char** argv) {
  bool anyAction = false;
  // All arguments are scanned before any is parsed, so a lone --raw gets this message even when an
  // unknown argument stands beside it.
  for (int i = 1; i < argc; ++i) anyAction = anyAction || IsAction(argv[i]);
  if (!anyAction) return Usage("--raw and --json go with --wall-list");
  WallCommand command;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    WallAction action = WallAction::None;
    if (arg == kRaw) {
      command.raw = true;
      continue;
    }
    if (arg == kJson) {
      command.json = true;
      continue;
    }
    if (arg == kList) {
      action = WallAction::List;
    } else if (arg == kImport) {
      action = WallAction::Import;
    } else if (arg == kDelete) {
      if (i + 1 >= argc) return Usage("--wall-delete needs an entry number, 1 (newest) to 11 (oldest)");
      action = WallAction::Delete;
      // The next argument is taken as the value whatever it looks like, and the loop skips it.
      // "--wall-delete --raw" makes "--raw" the number, which EntryNumber later refuses.
      command.number = argv[++i];
    } else if (arg.substr(0, kDelete.size() + 1) == "--wall-delete=") {
      action = WallAction::Delete;
      command.number = std::string(arg.substr(kDelete.size() + 1));
    } else if (arg == kHtml) {
      if (i + 1 >= argc) return Usage("--wall-html needs the file to write the page to");
      action = WallAction::Html;
      command.page = argv[++i];
    } else if (arg.substr(0, kHtml.size() + 1) == "--wall-html=") {
      action = WallAction::Html;
      command.page = std::string(arg.substr(kHtml.size() + 1));
    } else {
      return Usage("\"" + std::string(arg) +
                   "\" does not go with --wall-list, --wall-delete, --wall-import or --wall-html");
    }
    // --raw and --json have gone on to the next argument by now, so only actions get here. A
    // second one is refused even if it repeats the first.
    if (command.action != WallAction::None)
      return Usage("give one of --wall-list, --wall-delete, --wall-import and --wall-html, once");
    command.action = action;
  }
  // Checked after the loop, since the flags may stand before or after --wall-list.
  if (command.raw && command.action != WallAction::List) return Usage("--raw goes with --wall-list");
  if (command.json && command.action != WallAction::List) return Usage("--json goes with --wall-list");
  if (command.raw && command.json) return Usage("give one of --raw and --json");
  // "--wall-html=" with nothing after it gets this far with an empty name.
  if (command.action == WallAction::Html && command.page.empty()) return Usage("--wall-html needs a file name");

  // Has to come before any command runs: the paths of the wall and of the configuration both start
  // with HomeDir.
  ThisHost().info.HomeDir = DoorHomeDir();
  if (command.action == WallAction::List) return command.json ? ListWallJson() : ListWall(command.raw);
  if (command.action == WallAction::Html) return WriteWallPage(command.page);
  if (command.action == WallAction::Import) return Changing([](int) { return RunWallImport(stdout, stderr); }, 0);
  const int number = EntryNumber(command.number);
  // 0 is no entry's number, so it can stand for every bad value. The check comes before Changing,
  // so a mistyped number never touches the wall.
  if (number == 0)
    return Usage("--wall-delete takes an entry number from 1 (newest) to 11 (oldest), not \"" + command.number + "\"");
  return Changing(DeleteEntry, number);
}
