#include "kit/link/session_info.h"

// Behind the context-free link operations and door-program interface stands
// the one session this process runs.
HostSession host_session_detail::theHost;
