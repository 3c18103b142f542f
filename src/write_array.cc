#include "write_array.h"

#include "host.h"
#include "output.h"
#include "report_error.h"

namespace {

unsigned char block_buffer[BLOCK_SIZE];

struct StandardOutput {
  char* space(std::size_t need) { return output_space(need); }
  void commit(const char* end) { output_commit(end); }
};

}  // namespace

void write_array(int input, const char* name) {
  auto read_some = [input](unsigned char* into, std::size_t size) { return read_input(input, into, size); };
  StandardOutput output;
  put_array(read_some, block_buffer, output, [name](int code) { report_error("cannot read", name, code); });
}
