// The echo area's *.msg directory as the tosser keeps it: messages named
// N.msg in lower case (the tosser on Linux scans no other spelling), 1.msg
// being the tosser's own high-water record, never a message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kFirstMessageNumber = 2;
// No wall line needs more; a bigger file is no message of ours and is not
// read whole.
constexpr size_t kMaxMessageBytes = 64 * 1024;

struct AreaMessage {
  uint32_t number = 0;
  std::string name;  // as the directory gives it ("016.msg" stays so)
};

// The messages in the directory, lowest number first. False, with the
// reason, when the directory cannot be read.
bool ListAreaMessages(const std::string& dir, std::vector<AreaMessage>& messages, std::string& error);
// Their numbers alone, each once.
bool ListAreaMessages(const std::string& dir, std::vector<uint32_t>& numbers, std::string& error);

// Reads one message of the area by its name: only a regular file, a link at
// the name not followed and a FIFO or device never waited on, and at most
// kMaxMessageBytes of it. False, with the reason, otherwise.
bool ReadAreaMessage(const std::string& dir, const std::string& name, std::string& bytes, std::string& why);

// Writes a new message as the next free number (highest + 1): the bytes go to
// a temporary file first, which then takes its number with a link that fails
// when the name exists, so a scanner never sees half a message and two
// writers never share a number. False, with the reason, on any failure; then
// nothing is left behind.
bool WriteNewMessage(const std::string& dir, const std::string& bytes, uint32_t& number, std::string& error);

// Removes the temporary files a writer killed midway left in dir, those at
// least minAgeSeconds old (a writer still at work keeps its file).
void RemoveLeftovers(const std::string& dir, int minAgeSeconds);
