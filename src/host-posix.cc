// The POSIX host: Linux and any system with poll(2) and inode numbers.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host.h"
#include "report_error.h"

namespace {

// A descriptor shared with another process can have been made non-blocking
// there (event loops and some build tools do this to the pipes they hand
// out), and the flag is shared with it: a read or write then fails with
// EAGAIN instead of waiting. When errno says so, this waits until the
// descriptor is ready for `events` and returns true, so that the caller
// tries again; otherwise it returns false, errno kept for a real failure or
// set by the wait itself if that failed.
bool wait_if_would_block(int descriptor, short events) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd wanted{descriptor, events, 0};
  // An error or hang-up shows as ready: the call tried again then reports it.
  while (::poll(&wanted, 1, -1) == -1) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Fails with "input is output" when standard output is the same regular file
// as the input, whose fstat() is `in`, open for writing, and would be read
// back as input: when it appends, or when the file is not empty.
void require_output_apart_from(const struct stat& in, const char* name) {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) == -1) return;
  // No inode numbers, no way to tell two names of one file apart.
  if (in.st_ino == 0 || !S_ISREG(in.st_mode) || !S_ISREG(out.st_mode)) return;
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return;
  // Appended text lands where the reads are heading. Without O_APPEND, text
  // written before the input's end overwrites bytes not yet read, and text
  // written at or past it is read back once a buffer of it goes out before
  // the reads are done: for all but small files, without end. Only a file
  // that is empty (as the shell's `>` leaves it) has nothing to read.
  int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  // Open for reading only, it takes no text, and the first write says so.
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return;
  if ((flags & O_APPEND) != 0 || in.st_size > 0) report_error("input is output", name, 0);
}

}  // namespace

void require_output() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) == -1) report_error("cannot write", nullptr, errno);
}

int open_input_file(const char* name) {
  int input = ::open(name, O_RDONLY);
  if (input == -1) return -1;
  // POSIX lets a directory be opened; it still has no bytes to convert.
  struct stat status {};
  if (::fstat(input, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(input);
    errno = EISDIR;
    return -1;
  }
  return input;
}

void close_input(int input) { ::close(input); }

int open_input(const char* name) {
  int input = open_input_file(name);
  if (input == -1) report_error("cannot open", name, errno);
  struct stat status {};
  (void)::fstat(input, &status);
  require_output_apart_from(status, name);
  return input;
}

std::ptrdiff_t read_input(int input, unsigned char* into, std::size_t size) {
  for (;;) {
    auto got = ::read(input, into, size);
    if (got != -1 || !wait_if_would_block(input, POLLIN)) return got;
  }
}

std::ptrdiff_t write_output(const char* data, std::size_t size) {
  for (;;) {
    auto written = ::write(STDOUT_FILENO, data, size);
    if (written != -1 || !wait_if_would_block(STDOUT_FILENO, POLLOUT)) return written;
  }
}

int close_output() { return ::close(STDOUT_FILENO); }

std::ptrdiff_t write_error(const char* text, std::size_t size) {
  for (;;) {
    auto written = ::write(STDERR_FILENO, text, size);
    if (written != -1 || !wait_if_would_block(STDERR_FILENO, POLLOUT)) return written;
  }
}

void exit_failure() { std::exit(1); }
