#include "write_array.h"

#include <unistd.h>

#include "output.h"
#include "report_error.h"
#include "wait_ready.h"

namespace {

unsigned char block_buffer[BLOCK_SIZE];

struct StandardOutput {
  char* space(std::size_t need) { return output_space(need); }
  void commit(const char* end) { output_commit(end); }
};

}  // namespace

void write_array(int input, const char* name) {
  // fill_block retries interrupted reads; an input that has nothing yet but
  // would block is waited for here, so the read it sees is a blocking one.
  auto read_some = [input](unsigned char* into, std::size_t size) {
    for (;;) {
      auto got = ::read(input, into, static_cast<unsigned>(size));
      if (got != -1 || !wait_if_would_block(input, Readiness::readable)) return got;
    }
  };
  StandardOutput output;
  put_array(read_some, block_buffer, output, [name](int code) { report_error("cannot read", name, code); });
}
