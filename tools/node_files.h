// The host files of one BBS node, built from readable settings, for demo
// nodes and tests: CONFIG.RA, MODEM.RA, EXITINFO.BBS, DORINFO1.DEF and
// USERON.BBS as a Remote Access host leaves them when it starts a door, and
// the host's languages: LANGUAGE.RA and the .RAL prompt files it names.
//
// Settings are key=value pairs; every field has a default, and together the
// defaults make a local session (speed 0) for "Demo Caller" on node 1 of a
// multi-line host whose system directory is the node directory, with one
// language (English, ENGLISH.RAL holding no prompts). Bytes of the records
// that no setting names are zero.
//
// Self-contained (standard library and POSIX only) so that the make_node tool
// and the tests can both use it.
#pragma once
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace nodefiles {

// BuildRecord makes images of exactly these sizes and the Put functions do no bounds check, so
// every field in the table has to end inside its record. Usage repeats the sizes as plain text and
// must be changed along with them.
constexpr size_t kConfigSize = 6331;
constexpr size_t kModemSize = 1159;
constexpr size_t kExitInfoSize = 2363;
constexpr size_t kUserOnSize = 214;
constexpr size_t kLanguageSize = 466;

// The values index the headings in Usage, so both lists must keep the same order.
enum class Rec { Config, Modem, ExitInfo, Other };
// The kind decides twice: Set uses it to check a value, BuildRecord to choose how the value is
// stored.
enum class Kind {
  Byte,   // 0-255
  Flag,   // 0 or 1
  Bit,    // 0 or 1, one bit (mask) of a byte
  Word,   // 16 bits, little-endian; -32768 to 65535
  Long,   // 32 bits, little-endian
  Text,   // counted string of at most maxLen characters
  Hours,  // HH:MM (or empty) as seven counted strings of 5, one per weekday
  Other,  // handled by name: drop files, USERON.BBS, the file list
};

// One setting and its place in a record. Fields of the same rec must stay together in the table,
// because Usage prints a heading whenever rec changes. A null help keeps a field out of Usage, as
// for fkey2, which the line of fkey1 covers; the field can still be set.
struct Field {
  const char* key;
  Rec rec;
  size_t offset;
  Kind kind;
  size_t maxLen;  // Text: length; Bit: the mask
  // Held as text and converted like a value that was set. The default of sysdir is only a word for
  // Usage; the real directory is put in by BuildRecord.
  const char* def;
  const char* help;
};

// clang-format off
inline const Field kFields[] = {
  // CONFIG.RA
  {"version",      Rec::Config, 0,    Kind::Word, 0,  "0x0200", "host version (0x0200 or more is accepted)"},
  {"pagestart",    Rec::Config, 595,  Kind::Hours, 5, "",       "paging hours start HH:MM, every weekday (empty: not set)"},
  {"pageend",      Rec::Config, 637,  Kind::Hours, 5, "",       "paging hours end HH:MM, every weekday"},
  {"textdir",      Rec::Config, 812,  Kind::Text, 60, "",       "directory searched for display files"},
  {"msgbase",      Rec::Config, 995,  Kind::Text, 60, "",       "message base directory"},
  {"sysdir",       Rec::Config, 1056, Kind::Text, 60, "DIR",    "host system directory (DIR made absolute; C:\\RA\\ style is mapped)"},
  {"log",          Rec::Config, 1410, Kind::Text, 60, "QUIPWALL.LOG", "host log file (*N = node number)"},
  {"directvideo",  Rec::Config, 1475, Kind::Flag, 0,  "1",      "write the local screen directly"},
  {"snow",         Rec::Config, 1476, Kind::Flag, 0,  "0",      "check for video snow"},
  {"doscodes",     Rec::Config, 1496, Kind::Flag, 0,  "0",      "allow the DOS-command control code"},
  {"statustext",   Rec::Config, 1524, Kind::Byte, 0,  "0",      "status line text colour"},
  {"statusback",   Rec::Config, 1525, Kind::Byte, 0,  "7",      "status line background colour"},
  {"hightext",     Rec::Config, 1528, Kind::Byte, 0,  "15",     "status line highlight text colour"},
  {"highback",     Rec::Config, 1529, Kind::Byte, 0,  "4",      "status line highlight background colour"},
  {"multiline",    Rec::Config, 1538, Kind::Flag, 0,  "1",      "multi-line host: drop files in DIR, not in sysdir"},
  {"logstyle",     Rec::Config, 1547, Kind::Byte, 0,  "0",      "log style (0: dated lines with a node tag)"},
  {"fkey1",        Rec::Config, 1552, Kind::Text, 60, "",       "sysop function key 1 (fkey2 ... fkey10 alike)"},
  {"fkey2",        Rec::Config, 1613, Kind::Text, 60, "",       nullptr},
  {"fkey3",        Rec::Config, 1674, Kind::Text, 60, "",       nullptr},
  {"fkey4",        Rec::Config, 1735, Kind::Text, 60, "",       nullptr},
  {"fkey5",        Rec::Config, 1796, Kind::Text, 60, "",       nullptr},
  {"fkey6",        Rec::Config, 1857, Kind::Text, 60, "",       nullptr},
  {"fkey7",        Rec::Config, 1918, Kind::Text, 60, "",       nullptr},
  {"fkey8",        Rec::Config, 1979, Kind::Text, 60, "",       nullptr},
  {"fkey9",        Rec::Config, 2040, Kind::Text, 60, "",       nullptr},
  {"fkey10",       Rec::Config, 2101, Kind::Text, 60, "",       nullptr},
  {"altj",         Rec::Config, 3026, Kind::Flag, 0,  "0",      "shell option of the Alt-J hotkey"},
  {"nodedir",      Rec::Config, 3027, Kind::Text, 60, "",       "node files directory (empty: sysdir)"},
  // MODEM.RA
  {"purgebreak",   Rec::Modem,  10,   Kind::Flag, 0,  "0",      "send a line break after purging output"},
  {"errorfreetext",Rec::Modem,  843,  Kind::Text, 15, "/ARQ",   "status line text after the speed when error-free"},
  // EXITINFO.BBS
  {"speed",        Rec::ExitInfo, 0,    Kind::Word, 0,  "0",    "connection speed in bps (0: local session)"},
  {"totalcalls",   Rec::ExitInfo, 2,    Kind::Long, 0,  "1",    "total calls to the system"},
  {"lastcaller",   Rec::ExitInfo, 6,    Kind::Text, 35, "",     "name of the last caller"},
  {"name",         Rec::ExitInfo, 241,  Kind::Text, 35, "Demo Caller", "caller's name (also DORINFO1.DEF, USERON.BBS)"},
  {"location",     Rec::ExitInfo, 277,  Kind::Text, 25, "Somewhere", "caller's location"},
  {"address1",     Rec::ExitInfo, 354,  Kind::Text, 50, "",     "address lines (address2, address3 alike)"},
  {"address2",     Rec::ExitInfo, 405,  Kind::Text, 50, "",     nullptr},
  {"address3",     Rec::ExitInfo, 456,  Kind::Text, 50, "",     nullptr},
  {"handle",       Rec::ExitInfo, 507,  Kind::Text, 35, "Demo", "caller's handle"},
  {"comment",      Rec::ExitInfo, 543,  Kind::Text, 80, "",     "comment on the caller"},
  {"dataphone",    Rec::ExitInfo, 628,  Kind::Text, 15, "",     "data phone number"},
  {"voicephone",   Rec::ExitInfo, 644,  Kind::Text, 15, "",     "voice phone number"},
  {"lasttime",     Rec::ExitInfo, 660,  Kind::Text, 5,  "",     "time of the last call, HH:MM"},
  {"lastdate",     Rec::ExitInfo, 666,  Kind::Text, 8,  "",     "date of the last call, MM-DD-YY"},
  {"clrscr",       Rec::ExitInfo, 675,  Kind::Bit,  2,  "1",    "send clear-screen codes"},
  {"ansi",         Rec::ExitInfo, 675,  Kind::Bit,  8,  "1",    "ANSI terminal"},
  {"avatar",       Rec::ExitInfo, 676,  Kind::Bit,  2,  "0",    "AVATAR terminal"},
  {"flagsa",       Rec::ExitInfo, 677,  Kind::Byte, 0,  "0",    "flag set A as a byte (flagsb, flagsc, flagsd alike)"},
  {"flagsb",       Rec::ExitInfo, 678,  Kind::Byte, 0,  "0",    nullptr},
  {"flagsc",       Rec::ExitInfo, 679,  Kind::Byte, 0,  "0",    nullptr},
  {"flagsd",       Rec::ExitInfo, 680,  Kind::Byte, 0,  "0",    nullptr},
  {"credit",       Rec::ExitInfo, 681,  Kind::Long, 0,  "0",    "netmail credit"},
  {"posted",       Rec::ExitInfo, 689,  Kind::Word, 0,  "0",    "messages posted"},
  {"security",     Rec::ExitInfo, 691,  Kind::Word, 0,  "100",  "security level"},
  {"lastread",     Rec::ExitInfo, 693,  Kind::Long, 0,  "0",    "highest message read"},
  {"calls",        Rec::ExitInfo, 697,  Kind::Long, 0,  "1",    "calls by this caller"},
  {"uploads",      Rec::ExitInfo, 701,  Kind::Long, 0,  "0",    "files uploaded"},
  {"downloads",    Rec::ExitInfo, 705,  Kind::Long, 0,  "0",    "files downloaded"},
  {"uploadk",      Rec::ExitInfo, 709,  Kind::Long, 0,  "0",    "kilobytes uploaded"},
  {"downloadk",    Rec::ExitInfo, 713,  Kind::Long, 0,  "0",    "kilobytes downloaded"},
  {"used",         Rec::ExitInfo, 721,  Kind::Word, 0,  "0",    "minutes used today"},
  {"lines",        Rec::ExitInfo, 723,  Kind::Word, 0,  "24",   "screen length in lines"},
  {"group",        Rec::ExitInfo, 726,  Kind::Word, 0,  "0",    "caller's group number"},
  {"firstcall",    Rec::ExitInfo, 1128, Kind::Text, 8,  "",     "date of first call, MM-DD-YY"},
  {"birthdate",    Rec::ExitInfo, 1137, Kind::Text, 8,  "",     "birth date, MM-DD-YY"},
  {"subdate",      Rec::ExitInfo, 1146, Kind::Text, 8,  "",     "subscription date, MM-DD-YY"},
  {"language",     Rec::ExitInfo, 1156, Kind::Byte, 0,  "1",    "language number (record of LANGUAGE.RA, from 1)"},
  {"datestyle",    Rec::ExitInfo, 1157, Kind::Byte, 0,  "1",    "preferred date style 1-4"},
  {"forward",      Rec::ExitInfo, 1158, Kind::Text, 35, "",     "name the caller's mail is forwarded to"},
  {"msgarea",      Rec::ExitInfo, 1194, Kind::Word, 0,  "0",    "current message area"},
  {"filearea",     Rec::ExitInfo, 1196, Kind::Word, 0,  "0",    "current file area"},
  {"protocol",     Rec::ExitInfo, 1198, Kind::Byte, 0,  "0",    "default transfer protocol key (a byte)"},
  {"filegroup",    Rec::ExitInfo, 1199, Kind::Word, 0,  "0",    "current file group"},
  {"sex",          Rec::ExitInfo, 1202, Kind::Byte, 0,  "0",    "0 unknown, 1 male, 2 female"},
  {"msggroup",     Rec::ExitInfo, 1207, Kind::Word, 0,  "0",    "current message group"},
  {"event",        Rec::ExitInfo, 1257, Kind::Flag, 0,  "0",    "an event is pending"},
  {"eventtime",    Rec::ExitInfo, 1258, Kind::Text, 5,  "",     "next event start time, HH:MM"},
  {"eventcode",    Rec::ExitInfo, 1264, Kind::Byte, 0,  "0",    "next event exit code"},
  {"minutes",      Rec::ExitInfo, 1293, Kind::Word, 0,  "60",   "minutes left in this session"},
  {"userrecord",   Rec::ExitInfo, 1299, Kind::Word, 0,  "0",    "caller's record number in the user file"},
  {"pages",        Rec::ExitInfo, 1303, Kind::Word, 0,  "0",    "pages to the sysop"},
  {"dlimit",       Rec::ExitInfo, 1305, Kind::Word, 0,  "0",    "download limit in kilobytes"},
  {"chat",         Rec::ExitInfo, 1317, Kind::Flag, 0,  "0",    "caller wants to chat"},
  {"errorfree",    Rec::ExitInfo, 1971, Kind::Flag, 0,  "0",    "the connection is error-free"},
  {"sysopnext",    Rec::ExitInfo, 1972, Kind::Flag, 0,  "0",    "the sysop logs on next"},
  {"emsi",         Rec::ExitInfo, 1973, Kind::Flag, 0,  "0",    "the call was set up with EMSI"},
  {"emsi1",        Rec::ExitInfo, 2097, Kind::Text, 40, "",     "first EMSI text (status page 7)"},
  {"emsi2",        Rec::ExitInfo, 2138, Kind::Text, 40, "",     "second EMSI text"},
  {"status",       Rec::ExitInfo, 2263, Kind::Byte, 0,  "10",   "status line page, 1-9 shown, 10 none"},
  {"rip",          Rec::ExitInfo, 2276, Kind::Flag, 0,  "0",    "caller uses RIP graphics"},
  // DORINFO1.DEF, USERON.BBS and the files to write
  {"com",          Rec::Other, 0, Kind::Byte,  0,  "1",         "serial port number: DORINFO1.DEF line 4 is COMn"},
  {"bbs",          Rec::Other, 0, Kind::Text,  80, "QuipWall Demo BBS", "BBS name (DORINFO1.DEF line 1)"},
  {"sysop",        Rec::Other, 0, Kind::Text,  80, "The Sysop", "sysop's name (DORINFO1.DEF lines 2 and 3)"},
  {"node",         Rec::Other, 0, Kind::Byte,  0,  "1",         "node number in the caller's USERON.BBS record"},
  {"listed",       Rec::Other, 0, Kind::Flag,  0,  "1",         "the caller has a USERON.BBS record"},
  {"other",        Rec::Other, 0, Kind::Other, 0,  "",          "NAME@NODE: one more USERON.BBS record before the"
                                                                   " caller's (repeatable)"},
  {"lang",         Rec::Other, 0, Kind::Other, 0,  "",          "NAME,FILE.RAL[,TEXTDIR]: one LANGUAGE.RA record,"
                                                                   " stored as given (repeatable, in record order)"},
  {"ral",          Rec::Other, 0, Kind::Other, 0,  "",          "FILE.RAL,SOURCE: writes a .RAL file from a readable"
                                                                   " source, see below (repeatable)"},
  {"languages",    Rec::Other, 0, Kind::Flag,  0,  "1",         "write LANGUAGE.RA (0: the host has no languages)"},
  {"files",        Rec::Other, 0, Kind::Other, 0,  "config,modem,exitinfo,dorinfo,useron",
                                                                  "the files to write (comma list)"},
};
// clang-format on

inline const char* const kFileKinds[] = {"config", "modem", "exitinfo", "dorinfo", "useron"};

// Filled through Set, which checks each value, so the builders below convert without reporting
// errors. A key set twice keeps its last value in the map, while the three lists grow with every
// use.
struct Settings {
  // Whether a key is present matters too: sysdir set to an empty text differs from sysdir not set.
  std::map<std::string, std::string> values;  // what was set; the rest is the default
  std::vector<std::string> others;            // extra USERON.BBS records, NAME@NODE
  std::vector<std::string> languages;         // LANGUAGE.RA records, NAME,FILE[,TEXTDIR]
  std::vector<std::string> rals;              // .RAL files to write, FILE,SOURCE
};

struct LanguageEntry {
  std::string name, ral, textDir;
};

// "NAME,FILE" or "NAME,FILE,TEXTDIR": the name ends at the first comma and
// the directory starts after the last, so a file name may hold commas only
// when a directory follows.
inline bool ParseLanguage(std::string_view text, LanguageEntry& out, std::string& error) {
  const size_t first = text.find(',');
  if (first == std::string_view::npos) {
    error = "lang: expected NAME,FILE.RAL[,TEXTDIR], got " + std::string(text);
    return false;
  }
  // Searching from both ends finds the two separators. In "Deutsch,DEUTSCH.RAL,TXT" they are at 7
  // and 19, which gives the name Deutsch, the file DEUTSCH.RAL and the directory TXT. With a
  // single comma both searches meet at the same place and there is no directory.
  const size_t last = text.rfind(',');
  out.name = std::string(text.substr(0, first));
  if (last == first) {
    out.ral = std::string(text.substr(first + 1));
    out.textDir.clear();
  } else {
    out.ral = std::string(text.substr(first + 1, last - first - 1));
    out.textDir = std::string(text.substr(last + 1));
  }
  // The limits are the field widths that LanguageRaRecord writes; PutText would cut a longer text
  // without a message. On this failure out has already been filled.
  if (out.name.size() > 20 || out.ral.size() > 60 || out.textDir.size() > 60) {
    error = "lang: name over 20 or file or directory over 60 characters: " + std::string(text);
    return false;
  }
  return true;
}

// The match is exact, including case. The result points into the constant table, so it stays valid
// and is not to be freed; null means the key is unknown.
inline const Field* FindField(std::string_view key) {
  for (const Field& f : kFields)
    if (key == f.key) return &f;
  return nullptr;
}

// A decimal number, or hexadecimal after 0x.
inline bool ParseNumber(std::string_view text, long long& out) {
  // strtoll needs a terminated string, which a string_view does not promise.
  std::string s(text);
  if (s.empty()) return false;
  // Only the 0x prefix changes the base, so "010" is ten. A bare "0x" is too short for the test,
  // is read as decimal and fails at the x.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  // strtoll reports an overflow only through errno and leaves it alone on success, so an old value
  // must be cleared first.
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(s.c_str(), &end, hex ? 16 : 10);
  // The end pointer must have reached the terminator, which refuses trailing characters such as
  // the k in "12k".
  return errno == 0 && end && *end == '\0';
}

// Checks the shape of the text only, two digits, a colon and two digits; the values of hour and
// minute are not compared with a clock's range. Empty is allowed and stands for not set.
inline bool ValidHours(std::string_view t) {
  if (t.empty()) return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return t.size() == 5 && digit(t[0]) && digit(t[1]) && t[2] == ':' && digit(t[3]) && digit(t[4]);
}

inline bool ValidFileList(std::string_view list) {
  size_t i = 0;
  // The bound includes list.size(), so an empty list and the end after a trailing comma are looked
  // at as one empty item. Empty items are accepted: "config," holds "config" and an empty one.
  // After the last item i becomes size plus one and the loop ends.
  while (i <= list.size()) {
    size_t j = list.find(',', i);
    if (j == std::string_view::npos) j = list.size();
    std::string_view item = list.substr(i, j - i);
    bool known = item.empty();
    for (const char* k : kFileKinds) known = known || item == k;
    if (!known) return false;
    i = j + 1;
  }
  return true;
}

// Checks and records one setting; false with a message for an unknown key or
// a value that does not fit its field.
inline bool Set(Settings& s, std::string_view key, std::string_view value, std::string& error) {
  // The table entry chooses the check. A refused value leaves the settings as they were, since the
  // storing happens after the check in every branch.
  const Field* f = FindField(key);
  if (!f) {
    error = "unknown setting: " + std::string(key);
    return false;
  }
  const std::string k(key);
  long long n = 0;
  bool ok = true;
  switch (f->kind) {
    case Kind::Byte: ok = ParseNumber(value, n) && n >= 0 && n <= 255; break;
    case Kind::Flag:
    case Kind::Bit: ok = value == "0" || value == "1"; break;
    // The range covers both readings of 16 bits: -1 and 65535 are both accepted and PutNumber
    // stores them as the same two bytes.
    case Kind::Word: ok = ParseNumber(value, n) && n >= -32768 && n <= 65535; break;
    // As for a word, signed and unsigned values are both taken, here for 32 bits.
    case Kind::Long: ok = ParseNumber(value, n) && n >= INT32_MIN && n <= UINT32_MAX; break;
    case Kind::Text:
      ok = value.size() <= f->maxLen;
      if (!ok) {
        // Text gets a message of its own and returns at once, so that the general message below
        // does not replace it.
        error = k + ": longer than " + std::to_string(f->maxLen) + " characters";
        return false;
      }
      break;
    case Kind::Hours: ok = ValidHours(value); break;
    case Kind::Other:
      // The three repeatable keys are added to their lists and return here. They never reach the
      // map, where a second use would replace the first.
      if (k == "other") {
        // The last @ separates the node, so a name may contain one: "Ann@Work@2" is Ann@Work on
        // node 2. The limit of 35 is the width of the name field in UserOnRecord, and the node has
        // to fit one byte.
        const size_t at = value.rfind('@');
        ok = at != std::string_view::npos && at > 0 && at <= 35 && ParseNumber(value.substr(at + 1), n) && n >= 0 &&
             n <= 255;
        if (ok) s.others.emplace_back(value);
        if (!ok) error = "other: expected NAME@NODE, got " + std::string(value);
        return ok;
      }
      if (k == "lang") {
        // Parsed only to check it. The text is stored as given and WriteLanguages parses it again.
        LanguageEntry entry;
        if (!ParseLanguage(value, entry, error)) return false;
        s.languages.emplace_back(value);
        return true;
      }
      if (k == "ral") {
        const size_t comma = value.find(',');
        // Both sides of the first comma must be non-empty. Whether the source can be read is found
        // out only when WriteLanguages opens it.
        ok = comma != std::string_view::npos && comma > 0 && comma + 1 < value.size();
        if (ok) s.rals.emplace_back(value);
        if (!ok) error = "ral: expected FILE.RAL,SOURCE, got " + std::string(value);
        return ok;
      }
      // Only "files" is left at this point. A new key of kind Other needs its own branch above, or
      // its value would be checked as a list of files.
      ok = ValidFileList(value);
      break;
  }
  if (!ok) {
    error = "bad value for " + k + ": " + std::string(value);
    return false;
  }
  // The text itself is kept, so 0x0200 stays as written until Number converts it for a record.
  s.values[k] = std::string(value);
  return true;
}

// "key=value".
inline bool SetAssignment(Settings& s, std::string_view text, std::string& error) {
  // Splits at the first equals sign, so the value may contain more of them. An empty value is
  // passed on and an empty key is refused. Nothing is trimmed here, unlike in a settings file.
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    error = "expected key=value, got " + std::string(text);
    return false;
  }
  return Set(s, text.substr(0, eq), text.substr(eq + 1), error);
}

// A settings file: one key=value a line, blanks around key and value
// ignored; blank lines and lines starting with '#' are skipped.
inline bool LoadSettingsFile(Settings& s, const std::string& path, std::string& error) {
  // Lines are applied as they are read: when a line fails, the settings from the lines before it
  // stay in s.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counts skipped lines too, so that the number in a message is the one an editor shows.
    ++number;
    // Taken off before the trim, which knows only blanks and tabs; a file with CR LF line ends
    // would otherwise carry the CR into its values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto trim = [](std::string t) {
      const size_t a = t.find_first_not_of(" \t");
      if (a == std::string::npos) return std::string();
      return t.substr(a, t.find_last_not_of(" \t") - a + 1);
    };
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    // The line is already trimmed, so an equals sign after position 0 means that the key is not
    // blank.
    bool ok = eq != std::string::npos && eq > 0;
    if (ok) ok = Set(s, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), error);
    // When Set was called and failed, its own message is in error and must stay; this one is only
    // for a line without a usable key.
    if (!ok && (eq == std::string::npos || eq == 0)) error = "expected key=value, got " + line;
    if (!ok) {
      error = path + ":" + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

// A value that was set wins even when it is empty; the default comes in only for a missing key. An
// unknown key gives an empty text. For sysdir the default is the placeholder word, so callers look
// for the key in the map first.
inline std::string Value(const Settings& s, std::string_view key) {
  auto it = s.values.find(std::string(key));
  if (it != s.values.end()) return it->second;
  const Field* f = FindField(key);
  return f ? f->def : "";
}

// Set has already checked numeric values, so the result of the parse is not looked at. An empty or
// unknown setting leaves n at 0.
inline long long Number(const Settings& s, std::string_view key) {
  long long n = 0;
  ParseNumber(Value(s, key), n);
  return n;
}

inline bool WantsFile(const Settings& s, std::string_view kind) {
  // Commas around both the list and the kind make the search match whole items only: "modem" is
  // found in ",config,modem," but a part of a word would not be.
  const std::string list = "," + Value(s, "files") + ",";
  return list.find("," + std::string(kind) + ",") != std::string::npos;
}

// Writes a counted string: the length byte at offset, then the characters, so a field takes maxLen
// + 1 bytes. "Demo" at 507 puts 4 there and the letters at 508 to 511. Longer text is cut to
// maxLen. Bytes after the text are not touched and stay zero in a fresh record. maxLen must not
// exceed 255, the most the length byte can hold.
inline void PutText(std::string& rec, size_t offset, size_t maxLen, std::string_view text) {
  const size_t len = text.size() < maxLen ? text.size() : maxLen;
  rec[offset] = static_cast<char>(len);
  for (size_t i = 0; i < len; ++i) rec[offset + 1 + i] = text[i];
}

inline void PutNumber(std::string& rec, size_t offset, size_t bytes, long long value) {
  // The conversion wraps modulo 2^32, which gives negative values their two's complement bytes.
  // The lowest byte is written first: 0x0200 in two bytes becomes 00 02, and -1 becomes FF FF.
  // Since v has 32 bits, bytes must not be more than 4.
  const uint32_t v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < bytes; ++i) rec[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One record image from the fields of rec; sysdir stands for the default of
// the sysdir setting.
inline std::string BuildRecord(const Settings& s, Rec rec, size_t size, const std::string& sysdir = {}) {
  // Starts from zeros, so everything between the known fields stays zero, and then walks the whole
  // table and writes the fields of this record. Each is written at its own offset, so the order in
  // the table does not matter here.
  std::string out(size, '\0');
  for (const Field& f : kFields) {
    if (f.rec != rec) continue;
    std::string v = Value(s, f.key);
    // Looks for the key and not at the value, so that a sysdir set to an empty text is stored
    // empty and is not replaced.
    if (std::string_view(f.key) == "sysdir" && !s.values.count("sysdir")) v = sysdir;
    switch (f.kind) {
      case Kind::Byte:
      case Kind::Flag: PutNumber(out, f.offset, 1, Number(s, f.key)); break;
      case Kind::Bit:
        // Bits are added with OR because several settings share a byte: clrscr has mask 2 and ansi
        // mask 8, both at 675, so the defaults together give 0Ah. A plain store would lose the bit
        // written before.
        if (v == "1") out[f.offset] = static_cast<char>(static_cast<unsigned char>(out[f.offset]) | f.maxLen);
        break;
      case Kind::Word: PutNumber(out, f.offset, 2, Number(s, f.key)); break;
      case Kind::Long: PutNumber(out, f.offset, 4, Number(s, f.key)); break;
      case Kind::Text: PutText(out, f.offset, f.maxLen, v); break;
      case Kind::Hours:
        // The same time goes to each weekday. A string of 5 takes 6 bytes, so pagestart fills 595
        // to 636 and pageend follows directly at 637.
        for (size_t day = 0; day < 7; ++day) PutText(out, f.offset + day * (f.maxLen + 1), f.maxLen, v);
        break;
      case Kind::Other: break;
    }
  }
  return out;
}

inline std::string ConfigRa(const Settings& s, const std::string& sysdir) {
  return BuildRecord(s, Rec::Config, kConfigSize, sysdir);
}
inline std::string ModemRa(const Settings& s) { return BuildRecord(s, Rec::Modem, kModemSize); }
inline std::string ExitInfoBbs(const Settings& s) { return BuildRecord(s, Rec::ExitInfo, kExitInfoSize); }

// One USERON.BBS record: name at 0, handle at 36, node at 72, location at 75.
inline std::string UserOnRecord(std::string_view name, std::string_view handle, unsigned node,
                                std::string_view location = {}) {
  std::string rec(kUserOnSize, '\0');
  PutText(rec, 0, 35, name);
  PutText(rec, 36, 35, handle);
  // The node takes a single byte; Set limits both sources of this number to 0-255.
  rec[72] = static_cast<char>(node);
  PutText(rec, 75, 25, location);
  return rec;
}

// The other callers first, then the caller (when listed).
inline std::string UserOnBbs(const Settings& s) {
  std::string out;
  for (const std::string& o : s.others) {
    // Splits at the last @, as Set did when it accepted the entry, so both see the same name.
    // These records get no handle and no location.
    const size_t at = o.rfind('@');
    long long node = 0;
    ParseNumber(o.substr(at + 1), node);
    out += UserOnRecord(o.substr(0, at), {}, static_cast<unsigned>(node));
  }
  // With listed=0 and no other callers the result is empty, and WriteNode then writes an empty
  // USERON.BBS.
  if (Value(s, "listed") == "1")
    out += UserOnRecord(Value(s, "name"), Value(s, "handle"), static_cast<unsigned>(Number(s, "node")),
                        Value(s, "location"));
  return out;
}

// The drop file in the usual thirteen lines: BBS name, sysop's first and last
// name, COMn, speed line, 0, caller's first and last name, location,
// graphics (0 plain, 1 ANSI, 2 AVATAR), security, minutes left, -1.
inline std::string DorInfoDef(const Settings& s) {
  // Splits at the first blank, so "Mary Ann Smith" becomes "Mary" and "Ann Smith". For a single
  // word find returns npos, substr takes the whole name and the last name becomes an empty line.
  // The line must still be there, because the fields of this file are known by their line number
  // alone.
  auto split = [](const std::string& full, std::string& first, std::string& last) {
    const size_t sp = full.find(' ');
    first = full.substr(0, sp);
    last = sp == std::string::npos ? std::string() : full.substr(sp + 1);
  };
  std::string sysFirst, sysLast, first, last;
  split(Value(s, "sysop"), sysFirst, sysLast);
  split(Value(s, "name"), first, last);
  // AVATAR is asked first and wins when both settings are on, as with avatar=1 and the default
  // ansi=1.
  const char* graphics = Value(s, "avatar") == "1" ? "2" : Value(s, "ansi") == "1" ? "1" : "0";
  // Speed, security and minutes pass through uint16_t so that the text agrees with the 16 bits in
  // EXITINFO.BBS: a security of -1 is printed as 65535.
  const std::vector<std::string> lines = {Value(s, "bbs"),
                                          sysFirst,
                                          sysLast,
                                          "COM" + std::to_string(Number(s, "com")),
                                          std::to_string(static_cast<uint16_t>(Number(s, "speed"))) + " BAUD,N,8,1",
                                          "0",
                                          first,
                                          last,
                                          Value(s, "location"),
                                          graphics,
                                          std::to_string(static_cast<uint16_t>(Number(s, "security"))),
                                          std::to_string(static_cast<uint16_t>(Number(s, "minutes"))),
                                          "-1"};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// One LANGUAGE.RA record: name at 0, .RAL file at 22, text directory at 144.
inline std::string LanguageRaRecord(const LanguageEntry& e) {
  // The bytes between and after the three fields stay zero. Longer texts would be cut by PutText,
  // but ParseLanguage has refused them before.
  std::string rec(kLanguageSize, '\0');
  PutText(rec, 0, 20, e.name);
  PutText(rec, 22, 60, e.ral);
  PutText(rec, 144, 60, e.textDir);
  return rec;
}

// Records are joined without a header, so the position decides the number: the first entry is
// language 1 for the language setting.
inline std::string LanguageRa(const std::vector<LanguageEntry>& entries) {
  std::string out;
  for (const LanguageEntry& e : entries) out += LanguageRaRecord(e);
  return out;
}

struct RalPrompt {
  // Stored as one byte in front of the text; RalFromSource limits it to 255.
  unsigned colour = 0;
  std::string text;
};

// A .RAL file holding the given prompts (number -> prompt); numbers not given
// are empty prompts, and the highest number given is the file's last, whose
// text runs to the end of the file. A prompt at file position p is stored as
// p + p div 255, which the kit turns back into p.
inline bool RalBytes(const std::map<unsigned, RalPrompt>& prompts, std::string& out, std::string& error) {
  // The map is sorted, so its last key is the highest number. An empty map gives a count of 0 and
  // a file of just two zero bytes.
  const unsigned count = prompts.empty() ? 0 : prompts.rbegin()->first;
  if (count > 65535) {
    error = "ral: prompt numbers go up to 65534";
    return false;
  }
  // Two bytes for the count, then one 16-bit position for each prompt. As the numbers start at 1,
  // the position of prompt k lies at byte 2 * k.
  std::string index(2 + 2 * static_cast<size_t>(count), '\0');
  std::string data;
  PutNumber(index, 0, 2, count);
  for (unsigned k = 1; k <= count; ++k) {
    // The prompts begin after the complete index. With prompts 1 ("Hi") and 3 given, the index is
    // 8 bytes: prompt 1 is at 8, the empty prompt 2 at 11 and prompt 3 at 12.
    const size_t at = index.size() + data.size();
    // Equal to the real position below 255 and larger from there on: 600 is stored as 602. The
    // highest position that still fits 16 bits is therefore 65279, stored as 65534.
    const size_t stored = at + at / 255;
    if (stored > 65535) {
      error = "ral: the prompts do not fit the 16-bit positions";
      return false;
    }
    PutNumber(index, 2 * static_cast<size_t>(k), 2, static_cast<long long>(stored));
    auto it = prompts.find(k);
    // Even an empty prompt has its colour byte, here zero. No length is stored, so a text can only
    // end where the next prompt begins, and data must grow in the order of the numbers.
    data += static_cast<char>(it == prompts.end() ? 0 : it->second.colour);
    if (it != prompts.end()) data += it->second.text;
  }
  out = index + data;
  return true;
}

// A .RAL source: one prompt a line, "NUMBER TEXT" or "NUMBER [COLOUR] TEXT",
// the text running to the end of the line after one blank (blanks kept).
// In the text \xHH is the byte HH (\xFF for FFh) and \\ a backslash; a text
// that starts with "[digits]" writes its '[' as \x5B. Blank lines and lines
// starting with '#' are skipped.
inline bool RalFromSource(std::string_view source, std::string& out, std::string& error) {
  // Prompts are collected by number first, so the source may give them in any order; RalBytes then
  // lays them out. out is written only once the whole source has been read without an error.
  std::map<unsigned, RalPrompt> prompts;
  int number = 0;
  size_t pos = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto hexValue = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (pos < source.size()) {
    size_t end = source.find('\n', pos);
    // The last line needs no line feed. pos then moves one past the end, which stops the loop.
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    // Returns false so that a failing check can set the message and leave in one statement.
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    size_t i = 0;
    while (i < line.size() && isDigit(line[i])) ++i;
    // At most five digits keep stoul below within its range, so it cannot throw. A line with only
    // a number is allowed and gives an empty prompt.
    if (i == 0 || i > 5 || (i < line.size() && line[i] != ' ')) return fail("expected NUMBER [COLOUR] TEXT");
    const unsigned n = static_cast<unsigned>(std::stoul(std::string(line.substr(0, i))));
    if (n < 1 || n > 65534) return fail("prompt numbers are 1 to 65534");
    // Refused because the map would otherwise keep just one of the two texts without a word.
    if (prompts.count(n)) return fail("prompt " + std::to_string(n) + " given twice");
    RalPrompt p;
    // Skips exactly one blank, so further ones belong to the text: two blanks after the number
    // give a text that starts with one.
    std::string_view rest = i < line.size() ? line.substr(i + 1) : std::string_view();
    if (!rest.empty() && rest[0] == '[') {
      size_t j = 1;
      while (j < rest.size() && isDigit(rest[j])) ++j;
      // Counts as a colour only with one to three digits, a closing bracket and then a blank or
      // the end of the line. For "7 [14] Hello" the scan stops at j = 3, the colour is 14 and the
      // text starts at j + 2 with Hello. Anything else, such as "[14]x", stays in the text with
      // colour 0.
      if (j > 1 && j <= 4 && j < rest.size() && rest[j] == ']' && (j + 1 == rest.size() || rest[j + 1] == ' ')) {
        p.colour = static_cast<unsigned>(std::stoul(std::string(rest.substr(1, j - 1))));
        if (p.colour > 255) return fail("colour above 255");
        rest = j + 1 < rest.size() ? rest.substr(j + 2) : std::string_view();
      }
    }
    for (size_t k = 0; k < rest.size(); ++k) {
      if (rest[k] != '\\') {
        p.text += rest[k];
        continue;
      }
      // Each branch tests the length before it looks ahead, so a backslash at the end of the line
      // falls through to the error. k is left on the last character used, since the loop adds one
      // more.
      if (k + 1 < rest.size() && rest[k + 1] == '\\') {
        p.text += '\\';
        ++k;
      } else if (k + 3 < rest.size() && rest[k + 1] == 'x' && hexValue(rest[k + 2]) >= 0 &&
                 hexValue(rest[k + 3]) >= 0) {
        // The first digit is the high half: \x41 gives 4 * 16 + 1 = 65, the letter A.
        p.text += static_cast<char>(hexValue(rest[k + 2]) * 16 + hexValue(rest[k + 3]));
        k += 3;
      } else {
        return fail("unknown escape (\\xHH and \\\\ are known)");
      }
    }
    // Measured after the escapes are resolved, so \xFF counts as one byte and not four.
    if (p.text.size() > 255) return fail("text longer than 255 bytes");
    prompts[n] = p;
  }
  return RalBytes(prompts, out, error);
}

// The native form of a directory from the host's records: drive letter
// dropped, backslashes as slashes, relative to the node directory; always
// with a trailing slash.
inline std::string NativeDir(std::string_view hostDir, const std::string& nodeDir) {
  // nodeDir must end in a slash, as it is put in front without a separator. "C:\RA\" becomes
  // "/RA/", "TXT" becomes the node directory plus "TXT/", and an empty text is the node directory
  // itself.
  std::string p(hostDir);
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/') p = nodeDir + p;
  if (p.back() != '/') p += '/';
  return p;
}

// The native form of a file name from the host's records, relative to the
// node directory (where the door runs) unless absolute.
inline std::string NativeFile(std::string_view hostFile, const std::string& nodeDir) {
  // Goes through the same steps as NativeDir but adds no slash at the end, because the result
  // names a file.
  std::string p(hostFile);
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return !p.empty() && p[0] == '/' ? p : nodeDir + p;
}

inline bool MakeDirs(const std::string& dir, std::string& error) {
  // Makes each leading part in turn, parents first, as mkdir creates one level only. For "/a/b/"
  // the parts are "/a", "/a/b" and "/a/b/". Starting at 1 leaves out the empty part before the
  // first slash. EEXIST is no error, which lets the last part and a repeated run pass.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes, std::string& error) {
  // Replaces an existing file. The directory has to exist already; callers make it with MakeDirs.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close is checked as well, because buffered bytes may reach the disk only then and a full
  // disk would show up here. It is also reached after a short write, so the handle is not left
  // open.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) error = path + ": " + std::strerror(errno);
  return ok;
}

// The host's languages, unless languages=0: LANGUAGE.RA in sysdir from the
// lang settings, or without any one record "English" naming ENGLISH.RAL in
// sysdir (by its full name when that fits the 60 characters of the field),
// written holding no prompts. Then the .RAL files of the ral settings, which
// win over that one.
inline bool WriteLanguages(const Settings& s, const std::string& node, const std::string& sysdir, std::string& error) {
  if (Value(s, "languages") == "1") {
    std::vector<LanguageEntry> entries;
    for (const std::string& text : s.languages) {
      LanguageEntry e;
      // Set has accepted these texts before, so this fails only for settings that were filled
      // without it.
      if (!ParseLanguage(text, e, error)) return false;
      entries.push_back(e);
    }
    if (entries.empty()) {
      const std::string full = sysdir + "ENGLISH.RAL";
      // The name inside the record is limited to 60 characters. The full name is used when it
      // fits; otherwise the bare one, which NativeFile resolves against the node directory in the
      // next step.
      entries.push_back({"English", full.size() <= 60 ? full : "ENGLISH.RAL", ""});
      std::string empty;
      // The file is written under the very name stored in the record, so the two cannot differ.
      if (!RalBytes({}, empty, error) || !WriteBytes(NativeFile(entries[0].ral, node), empty, error)) return false;
    }
    if (!WriteBytes(sysdir + "LANGUAGE.RA", LanguageRa(entries), error)) return false;
  }
  // Runs with languages=0 too. Coming after the default file, an entry for ENGLISH.RAL overwrites
  // the empty one.
  for (const std::string& r : s.rals) {
    // The first comma separates the two, so the source path may contain commas and the .RAL name
    // may not. The source is opened as given, relative to the working directory of the running
    // program, while the target is relative to the node.
    const size_t comma = r.find(',');
    const std::string file = NativeFile(r.substr(0, comma), node);
    const std::string sourcePath = r.substr(comma + 1);
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
      error = sourcePath + ": " + std::strerror(errno);
      return false;
    }
    std::stringstream source;
    source << in.rdbuf();
    std::string bytes;
    if (!RalFromSource(source.str(), bytes, error)) {
      error = sourcePath + ": " + error;
      return false;
    }
    const size_t slash = file.rfind('/');
    // A .RAL file may be named in a directory that WriteNode has not made.
    if (slash != std::string::npos && !MakeDirs(file.substr(0, slash + 1), error)) return false;
    if (!WriteBytes(file, bytes, error)) return false;
  }
  return true;
}

// Writes the node's files: CONFIG.RA and MODEM.RA in dir, EXITINFO.BBS and
// DORINFO1.DEF in dir on a multi-line host and in sysdir otherwise,
// USERON.BBS and LANGUAGE.RA in sysdir, the .RAL files where named.
// Directories are created as needed.
inline bool WriteNode(const std::string& dir, const Settings& s, std::string& error) {
  // Comes before realpath, which fails for a directory that does not exist.
  if (!MakeDirs(dir, error)) return false;
  char real[PATH_MAX];
  if (!realpath(dir.c_str(), real)) {
    error = dir + ": " + std::strerror(errno);
    return false;
  }
  std::string node = real;
  if (node.back() != '/') node += '/';
  const bool sysdirSet = s.values.count("sysdir") != 0;
  // The directory becomes the text of the sysdir field, whose 60 characters include the trailing
  // slash. Stopping here avoids a record with a cut path, which PutText would write without a
  // message.
  if (!sysdirSet && node.size() > 60) {
    error = node + " is longer than the 60 characters of the system directory field; give sysdir=";
    return false;
  }
  const std::string sysdir = NativeDir(sysdirSet ? Value(s, "sysdir") : node, node);
  if (!MakeDirs(sysdir, error)) return false;
  const std::string dropDir = Value(s, "multiline") == "1" ? node : sysdir;
  struct Out {
    const char* kind;
    std::string path;
    std::string bytes;
  };
  // All five images are built in memory first, wanted or not. ConfigRa receives node and not
  // sysdir, because BuildRecord uses it only when no sysdir was set, and then both are the same.
  const Out outs[] = {
      {"config", node + "CONFIG.RA", ConfigRa(s, node)},      {"modem", node + "MODEM.RA", ModemRa(s)},
      {"exitinfo", dropDir + "EXITINFO.BBS", ExitInfoBbs(s)}, {"dorinfo", dropDir + "DORINFO1.DEF", DorInfoDef(s)},
      {"useron", sysdir + "USERON.BBS", UserOnBbs(s)},
  };
  // Stops at the first file that cannot be written; those before it stay on disk.
  for (const Out& o : outs)
    if (WantsFile(s, o.kind) && !WriteBytes(o.path, o.bytes, error)) return false;
  // The files setting has no say over the language files; languages and ral decide about them.
  return WriteLanguages(s, node, sysdir, error);
}

inline std::string Usage() {
  std::ostringstream u;
  u << "usage: make_node [--help] DIR [key=value | -f FILE] ...\n"
       "\n"
       "Writes the files a Remote Access host leaves for a door on one node:\n"
       "CONFIG.RA (6331 bytes), MODEM.RA (1159), EXITINFO.BBS (2363),\n"
       "DORINFO1.DEF (text), USERON.BBS (214-byte records) and LANGUAGE.RA\n"
       "(466-byte records) with the .RAL prompt files. CONFIG.RA and MODEM.RA go\n"
       "to DIR; EXITINFO.BBS and DORINFO1.DEF to DIR when multiline=1, else to\n"
       "sysdir; USERON.BBS and LANGUAGE.RA to sysdir; a .RAL file where it is\n"
       "named (a relative name below DIR, where the door runs). Directories are\n"
       "created.\n"
       "\n"
       "Settings are applied in order, later ones winning. -f FILE reads key=value\n"
       "lines from FILE ('#' starts a comment line). Numbers are decimal or 0x hex;\n"
       "flags are 0 or 1. The defaults give a local session (speed 0, ANSI, 60\n"
       "minutes, no status line) for \"Demo Caller\" on node 1, with sysdir = DIR.\n"
       "\n"
       "settings (default in brackets):\n";
  const char* heading[] = {"CONFIG.RA", "MODEM.RA", "EXITINFO.BBS", "DORINFO1.DEF, USERON.BBS, languages, files"};
  // No value of Rec is -1, so the first field shown always prints its heading.
  int shown = -1;
  for (const Field& f : kFields) {
    if (!f.help) continue;
    if (static_cast<int>(f.rec) != shown) {
      shown = static_cast<int>(f.rec);
      u << " " << heading[shown] << ":\n";
    }
    std::string left = "  " + std::string(f.key) + "=";
    // Pads to 17 columns so that the help texts line up. The longest key, errorfreetext, takes 16
    // with its indent and equals sign; one that filled all 17 would touch its help text.
    if (left.size() < 17) left.resize(17, ' ');
    u << left << f.help << " [" << f.def << "]\n";
  }
  u << "\n"
       "Without lang=, LANGUAGE.RA has one record, English, naming ENGLISH.RAL in\n"
       "sysdir, which is written holding no prompts (the kit's own texts stand).\n"
       "A .RAL source has one prompt a line, \"NUMBER TEXT\" or \"NUMBER [COLOUR]\n"
       "TEXT\", the text running to the end of the line after one blank, blanks\n"
       "kept; in it \\xHH is the byte HH (\\xFF for FFh) and \\\\ a backslash. Lines\n"
       "starting with '#' are skipped. Prompts not given are empty, and one empty\n"
       "prompt follows the highest number (the kit cannot read a file's last one).\n"
       "\nexample: make_node node1 name=\"Ada Lovelace\" handle=Ada speed=2400 com=2\n"
       "         make_node node1 lang=Deutsch,DEUTSCH.RAL,TXT ral=DEUTSCH.RAL,deutsch.txt\n";
  return u.str();
}

}  // namespace nodefiles
