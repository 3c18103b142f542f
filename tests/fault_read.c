/* Preloaded into the tool by the end-to-end tests only, to make the input's
 * reads fail, get interrupted, come back short or would block on demand:
 *   DOLVENIX_FAULT_FAIL_READ=N   the Nth read of the input fails with EIO
 *   DOLVENIX_FAULT_EINTR=1       every read of the input is first interrupted
 *   DOLVENIX_FAULT_PIECE=K       reads of the input return at most K bytes
 *   DOLVENIX_FAULT_READ_EAGAIN=1 every read of the input first reports EAGAIN,
 *                                and goes through once the tool has waited
 *   DOLVENIX_FAULT_NONBLOCK=1    the input is made non-blocking before its first
 *                                read, as a descriptor shared with a process
 *                                that set O_NONBLOCK is
 * and the watch on waiting of fault_lib.h.
 * Descriptors 0 to 2 are left alone: the input is the first file the tool opens. */
#include "fault_lib.h"

#include <fcntl.h>

typedef ssize_t (*read_fn)(int, void *, size_t);

ssize_t read(int fd, void *buffer, size_t size) {
  static read_fn real_read;
  static long calls;
  static int interrupted;
  static int made_nonblocking;
  LOAD_NEXT(real_read, "read");
  if (fd <= 2) return real_read(fd, buffer, size);

  if (setting("DOLVENIX_FAULT_NONBLOCK") && !made_nonblocking) {
    made_nonblocking = 1;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  if (blocks_first(fd, setting("DOLVENIX_FAULT_READ_EAGAIN"))) return -1;
  if (setting("DOLVENIX_FAULT_EINTR") && !interrupted) {
    interrupted = 1;
    errno = EINTR;
    return -1;
  }
  interrupted = 0;
  if (++calls == setting("DOLVENIX_FAULT_FAIL_READ")) {
    errno = EIO;
    return note_result(fd, -1);
  }
  long piece = setting("DOLVENIX_FAULT_PIECE");
  if (piece > 0 && size > (size_t)piece) size = (size_t)piece;
  return note_result(fd, real_read(fd, buffer, size));
}
