#include "write_array.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "fill_block.h"
#include "output.h"
#include "report_error.h"

namespace {

unsigned char block_buffer[BLOCK_SIZE];

}  // namespace

void write_array(int input, const char* name) {
  auto read_some = [input](unsigned char* into, std::size_t size) {
    return ::read(input, into, static_cast<unsigned>(size));
  };
  put_text(ARRAY_HEADER);
  std::uint64_t byte_total = 0;
  for (;;) {
    auto got = fill_block(read_some, block_buffer);
    if (got == -1) report_error("cannot read", name, errno);
    auto size = static_cast<std::size_t>(got);
    byte_total += size;
    char* out = output_space(BLOCK_TEXT_MAX);
    output_commit(encode_lines({block_buffer, size}, out));
    // Only the block that the end of the input cut short is the last.
    if (size < BLOCK_SIZE) break;
  }
  char* out = output_space(TRAILER_MAX);
  output_commit(put_trailer(byte_total, out));
}
