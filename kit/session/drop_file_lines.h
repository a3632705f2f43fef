// What the drop-file readers share: the lines of a text file as hosts write
// them, and the values on them, each fault naming its line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/session/drop_file_record.h"

// The lines as hosts write them: ended by CR LF, LF or a CR alone, after a
// UTF-8 byte order mark or none, up to a Ctrl-Z or the end.
DropLines SplitDropLines(std::string_view text);
std::string DropTrimmed(const std::string& s);
// Line n's text without blanks around it; "" past the end.
std::string DropLine(const DropLines& f, int line);
bool DropFail(DropFileFault& fault, int line, const std::string& what);
// True when line n is there; else the fault says where the file ends.
bool DropPresent(const DropLines& f, int line, DropFileFault& fault);
// A decimal number from low to high on line n.
bool DropNumber(const DropLines& f, int line, int32_t low, int32_t high, int32_t& value, DropFileFault& fault);
// The same for a line that may be missing or blank: `value` is then left.
bool DropOptionalNumber(const DropLines& f, int line, int32_t low, int32_t high, int32_t& value, DropFileFault& fault);
// A serial port on line n: COMn (a colon after it or none), a bare port
// number, or a device path. `zeroIsLocal`: COM0 (or 0) is a local session.
bool DropSerialPort(const DropLines& f, int line, bool zeroIsLocal, DropFile& out, DropFileFault& fault);
// True when the text is COMn, with a colon after it or none.
bool DropLooksLikeComPort(const std::string& text);
// A name as the wall keeps it: UTF-8 turned into code page 437.
std::string DropName(const std::string& text);
// A line as shown in a message: control bytes as "?", a long one cut.
std::string DropShown(const std::string& text);
// The names of the caller: each stands for the other when one is blank;
// false (line `line` at fault) when both are.
bool DropNames(DropFile& d, int line, DropFileFault& fault);
// The longest session the key checks count down without taking it for a
// wrapped count (they end a session above 60000 minutes).
constexpr int32_t kDropMostMinutes = 32767;
