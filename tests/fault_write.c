/* Preloaded into the tool by the end-to-end tests only, to make its writes to
 * standard output (or standard error) fail, get interrupted, go out in pieces
 * or would block:
 *   DOLVENIX_FAULT_FAIL_WRITE=N   the Nth write fails with EIO
 *   DOLVENIX_FAULT_WRITE_EINTR=1  every write is first interrupted
 *   DOLVENIX_FAULT_WRITE_PIECE=K  writes take at most K bytes
 *   DOLVENIX_FAULT_WRITE_EAGAIN=1 every write first reports EAGAIN, and goes
 *                                 through once the tool has waited
 *   DOLVENIX_FAULT_WRITE_FD=2     the faults above hit standard error instead
 *   DOLVENIX_FAULT_FAIL_CLOSE=1   closing standard output fails with EIO after
 *                                 the descriptor is released, as a network
 *                                 file system's close reports a late error
 * and the watch on waiting of fault_lib.h on both, which also catches a busy
 * loop on one that is really non-blocking. Interrupted writes and writes that
 * would block are not counted. Other descriptors are left alone. */
#include "fault_lib.h"

typedef ssize_t (*write_fn)(int, const void *, size_t);

ssize_t write(int fd, const void *data, size_t size) {
  static write_fn real_write;
  static long calls;
  static int interrupted;
  LOAD_NEXT(real_write, "write");
  if (fd != STDOUT_FILENO && fd != STDERR_FILENO) return real_write(fd, data, size);
  long faulted = setting("DOLVENIX_FAULT_WRITE_FD");
  if (fd != (faulted ? faulted : STDOUT_FILENO)) {
    blocks_first(fd, 0);
    return note_result(fd, real_write(fd, data, size));
  }

  if (blocks_first(fd, setting("DOLVENIX_FAULT_WRITE_EAGAIN"))) return -1;
  if (setting("DOLVENIX_FAULT_WRITE_EINTR") && !interrupted) {
    interrupted = 1;
    errno = EINTR;
    return -1;
  }
  interrupted = 0;
  if (++calls == setting("DOLVENIX_FAULT_FAIL_WRITE")) {
    errno = EIO;
    return note_result(fd, -1);
  }
  long piece = setting("DOLVENIX_FAULT_WRITE_PIECE");
  if (piece > 0 && size > (size_t)piece) size = (size_t)piece;
  return note_result(fd, real_write(fd, data, size));
}

typedef int (*close_fn)(int);

int close(int fd) {
  static close_fn real_close;
  LOAD_NEXT(real_close, "close");
  int result = real_close(fd);
  if (fd != STDOUT_FILENO || result == -1 || !setting("DOLVENIX_FAULT_FAIL_CLOSE")) return result;
  errno = EIO;
  return -1;
}
