/*
 * Prints this node's message file line by line, pausing at each Ctrl-A, then deletes the file and
 * clears the screen.
 */
#include "kit/session/node_messages.h"

#include <string>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "platform/hostfs.h"

void ShowNodeMessages(const HostSession& host) {
  if (host.hostConfig[hostconfig::kMultiLine] == 0) return;
  std::string dir = RecString(host.hostConfig, kHostConfigSize, hostconfig::kNodeDir);
  dir = dir.empty() ? host.info.SystemDir : DirWithSlash(dir);
  const std::string path = dir + "NODE" + NumToText(host.info.NodeNumber) + ".RA";
  std::string text;
  if (!HostReadFile(path, text)) return;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\r', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // With A, CR, LF, B the first line ends at 1 and pos moves on to 3; B ends at 4, the text's
    // size, so pos becomes 5 and the loop stops.
    pos = end + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    std::string run;
    for (char c : line) {
      if (c == '\x01') {
        WriteText(run);
        run.clear();
        DoorWaitForKey("\r");
      } else {
        run += c;
      }
    }
    WriteLine(run);
  }
  // A message that cannot be deleted must not be shown again and again.
  if (!HostDelete(path)) return;
  // A clear screen runs this function again; with the file gone, that run returns at the failed
  // read.
  DoorClrScr();
}
