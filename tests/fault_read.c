/* Preloaded into the tool by the end-to-end tests only, to make the input's
 * reads fail, get interrupted or come back short on demand:
 *   DOLVENIX_FAULT_FAIL_READ=N  the Nth read of the input fails with EIO
 *   DOLVENIX_FAULT_EINTR=1      every read of the input is first interrupted
 *   DOLVENIX_FAULT_PIECE=K      reads of the input return at most K bytes
 * Descriptors 0 to 2 are left alone: the input is the first file the tool opens. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef ssize_t (*read_fn)(int, void *, size_t);

static long setting(const char *name) {
  const char *text = getenv(name);
  return text ? strtol(text, NULL, 10) : 0;
}

ssize_t read(int fd, void *buffer, size_t size) {
  static read_fn real_read;
  static long calls;
  static int interrupted;
  if (!real_read) {
    void *symbol = dlsym(RTLD_NEXT, "read");
    memcpy(&real_read, &symbol, sizeof real_read); /* ISO C has no object-to-function cast */
  }
  if (fd <= 2) return real_read(fd, buffer, size);

  if (setting("DOLVENIX_FAULT_EINTR") && !interrupted) {
    interrupted = 1;
    errno = EINTR;
    return -1;
  }
  interrupted = 0;
  if (++calls == setting("DOLVENIX_FAULT_FAIL_READ")) {
    errno = EIO;
    return -1;
  }
  long piece = setting("DOLVENIX_FAULT_PIECE");
  if (piece > 0 && size > (size_t)piece) size = (size_t)piece;
  return real_read(fd, buffer, size);
}
