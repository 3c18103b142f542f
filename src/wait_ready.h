#pragma once

// A descriptor shared with another process can have been made non-blocking
// there (event loops and some build tools do this to the pipes they hand
// out), and the flag is shared with it: a read or write then fails with
// EAGAIN instead of waiting, and the waiting is left to the caller.

enum class Readiness { readable, writable };

// When errno says the last call on `descriptor` would have blocked, waits
// until it is `readiness` and returns true, so that the caller tries again.
// Otherwise returns false: errno is kept for a real failure, or set by the
// wait itself if that failed.
bool wait_if_would_block(int descriptor, Readiness readiness);
