#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report_error.h"
#include "wait_ready.h"

namespace {

char output_buffer[OUTPUT_CAPACITY];
std::size_t output_used = 0;

// Writes all of `size` bytes, looping over partial writes, retrying
// interrupted ones and waiting out a non-blocking output that is full.
// Returns false with errno set on the first real failure.
bool write_all(const char* data, std::size_t size) {
  while (size > 0) {
    // Never more than OUTPUT_CAPACITY, so it fits the count of every C runtime.
    auto written = ::write(STDOUT_FILENO, data, static_cast<unsigned>(size));
    if (written == -1) {
      if (errno == EINTR || wait_if_would_block(STDOUT_FILENO, Readiness::writable)) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

char* output_space(std::size_t need) {
  if (OUTPUT_CAPACITY - output_used < need) flush_output();
  return output_buffer + output_used;
}

void output_commit(const char* end) {
  output_used = static_cast<std::size_t>(end - output_buffer);
}

void put_text(std::string_view text) {
  char* out = output_space(text.size());
  std::memcpy(out, text.data(), text.size());
  output_commit(out + text.size());
}

void flush_output() {
  std::size_t pending = output_used;
  // Cleared first: report_error drains, and a failed text must not be retried.
  output_used = 0;
  if (!write_all(output_buffer, pending)) report_error("cannot write", nullptr, errno);
}

void require_output() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) == -1) report_error("cannot write", nullptr, errno);
}

void require_output_apart_from(const struct stat& in, const char* name) {
#ifndef _WIN32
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
#else
  // Windows has no inode numbers to compare, and so no check.
  (void)in;
  (void)name;
#endif
}

void finish_output() {
  flush_output();
  if (::close(STDOUT_FILENO) == -1) report_error("cannot write", nullptr, errno);
}

void drain_output() noexcept {
  std::size_t pending = output_used;
  output_used = 0;
  write_all(output_buffer, pending);
}
