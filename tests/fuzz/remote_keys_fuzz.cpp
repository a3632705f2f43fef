// The caller's bytes on a telnet connection: the telnet filter, then the key
// translation into the remote key queue, read back as the door reads keys.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/session/key_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;  // fits the socket buffer in one write
  FuzzSessionStart();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  const bool telnet = size > 0 && (data[0] & 1);
  ComDeinit();
  ComSetLink(SocketLink(sv[0], telnet));
  ComInit();
  // More bytes after the input, so that what it leaves open is finished: a
  // telnet subnegotiation (IAC SE, twice in case the input ends inside an IAC
  // pair) and ESC [, whose third byte would otherwise be waited for (a
  // second of the manual clock).
  std::string typed(reinterpret_cast<const char*>(data), size);
  typed +=
      "\xFF\xF0\xFF\xF0"
      "AA";
  if (write(sv[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size())) {
    if (setjmp(FuzzEnd) == 0) {
      // Read keys for as long as the caller's bytes last.
      for (int idle = 0; idle < 3;) {
        if (!DoorKeyPressed()) {
          int waiting = 0;
          ioctl(sv[0], FIONREAD, &waiting);
          if (waiting == 0 && !ComCharReady()) ++idle;
          continue;
        }
        idle = 0;
        // The second byte of a remote extended key always follows its 0,
        // even with the sysop's keys waiting.
        const bool pairPending = ThisSession().keys.RemotePairPending;
        DoorReadKey();
        if (pairPending && ThisSession().keys.LastKeyFromLocal) __builtin_trap();
      }
      // Then the caller hangs up, and the session ends with the carrier.
      shutdown(sv[1], SHUT_WR);
      DoorKeyPressed();
    }
  }
  ComSetDriver(nullptr);
  close(sv[0]);
  close(sv[1]);
  return 0;
}
