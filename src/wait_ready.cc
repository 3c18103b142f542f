#include "wait_ready.h"

#include <cerrno>

#ifdef _WIN32

// The C runtime's descriptors have no non-blocking mode: a failure with
// EAGAIN there is a real one.
bool wait_if_would_block(int, Readiness) { return false; }

#else

#include <poll.h>

bool wait_if_would_block(int descriptor, Readiness readiness) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd wanted{descriptor, static_cast<short>(readiness == Readiness::readable ? POLLIN : POLLOUT), 0};
  // An error or hang-up shows as ready: the call tried again then reports it.
  while (::poll(&wanted, 1, -1) == -1) {
    if (errno != EINTR) return false;
  }
  return true;
}

#endif
