#include "output.h"

#include <cerrno>

#include "host.h"
#include "report_error.h"
#include "write_all.h"

namespace {

char output_buffer[OUTPUT_CAPACITY];
std::size_t output_used = 0;

bool write_pending(std::size_t pending) { return write_all(write_output, output_buffer, pending); }

}  // namespace

char* output_space(std::size_t need) {
  if (OUTPUT_CAPACITY - output_used < need) flush_output();
  return output_buffer + output_used;
}

void output_commit(const char* end) {
  output_used = static_cast<std::size_t>(end - output_buffer);
}

void flush_output() {
  std::size_t pending = output_used;
  // Cleared first: report_error drains, and a failed text must not be retried.
  output_used = 0;
  if (!write_pending(pending)) report_error("cannot write", nullptr, errno);
}

void finish_output() {
  flush_output();
  if (close_output() == -1) report_error("cannot write", nullptr, errno);
}

void drain_output() noexcept {
  std::size_t pending = output_used;
  output_used = 0;
  write_pending(pending);
}
