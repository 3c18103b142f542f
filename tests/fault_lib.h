/* What the preloaded fault libraries share: their settings, the next
 * definition of each call they wrap, and a watch on waiting. Included first,
 * before any system header.
 *
 * A descriptor that reported EAGAIN (for real, or because a library said so)
 * must be waited for with poll before it is used again. A call that comes
 * again without that wait is a busy loop: it ends the run at once with exit
 * status 99 and a line on standard error, so that a test sees it rather than
 * a process that spins. A poll with a timeout of 0 only looks and does not
 * count as a wait, nor does one that was interrupted. Each library defines
 * poll; preloaded together, the first hands the call on to the second.
 *   DOLVENIX_FAULT_FAIL_POLL=E   a wait for a descriptor that reported EAGAIN
 *                                fails with error number E
 *   DOLVENIX_FAULT_POLL_EINTR=1  every such wait is first interrupted */
#ifndef DOLVENIX_FAULT_LIB_H
#define DOLVENIX_FAULT_LIB_H

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static long setting(const char *name) {
  const char *text = getenv(name);
  return text ? strtol(text, NULL, 10) : 0;
}

/* ISO C has no object-to-function cast, hence the copy. */
#define LOAD_NEXT(pointer, name)                       \
  do {                                                 \
    if (!(pointer)) {                                  \
      void *symbol = dlsym(RTLD_NEXT, name);           \
      memcpy(&(pointer), &symbol, sizeof(pointer));    \
    }                                                  \
  } while (0)

enum { READY, BLOCKED, WAITED };
enum { WATCHED = 64 };
static int wait_state[WATCHED];

/* Called before a wrapped call on `fd` goes ahead. Fails the run if `fd`
 * reported EAGAIN and nobody waited since; otherwise returns 1, with errno
 * EAGAIN, when `inject` asks for a would-block first and the caller has not
 * just waited for one. */
static int blocks_first(int fd, long inject) {
  static const char message[] = "fault library: called again without waiting";
  if (fd < 0 || fd >= WATCHED) return 0;
  if (wait_state[fd] == BLOCKED) {
    /* Past any write this library or the other one wraps, which would come
     * back here for standard error. */
    long ignored = syscall(SYS_write, 2, message, sizeof message - 1);
    (void)ignored;
    _exit(99);
  }
  if (!inject || wait_state[fd] == WAITED) return 0;
  wait_state[fd] = BLOCKED;
  errno = EAGAIN;
  return 1;
}

/* Called with what the real call on `fd` returned. */
static ssize_t note_result(int fd, ssize_t result) {
  if (fd >= 0 && fd < WATCHED) wait_state[fd] = result == -1 && errno == EAGAIN ? BLOCKED : READY;
  return result;
}

typedef int (*poll_fn)(struct pollfd *, nfds_t, int);

int poll(struct pollfd *fds, nfds_t count, int timeout) {
  static poll_fn next_poll;
  static int interrupted;
  LOAD_NEXT(next_poll, "poll");
  int waits_for_blocked = 0;
  for (nfds_t i = 0; i < count; ++i) {
    int fd = fds[i].fd;
    if (fd >= 0 && fd < WATCHED && wait_state[fd] == BLOCKED) waits_for_blocked = 1;
  }
  if (waits_for_blocked && setting("DOLVENIX_FAULT_POLL_EINTR") && !interrupted) {
    interrupted = 1;
    errno = EINTR;
    return -1;
  }
  interrupted = 0;
  if (waits_for_blocked && timeout != 0) {
    for (nfds_t i = 0; i < count; ++i) {
      int fd = fds[i].fd;
      if (fd >= 0 && fd < WATCHED && wait_state[fd] == BLOCKED) wait_state[fd] = WAITED;
    }
  }
  long failure = setting("DOLVENIX_FAULT_FAIL_POLL");
  if (waits_for_blocked && failure) {
    errno = (int)failure;
    return -1;
  }
  return next_poll(fds, count, timeout);
}

#endif
