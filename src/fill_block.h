#pragma once

#include <cerrno>
#include <cstddef>
#include <span>

// Fills `block` from `read_some`, a read(2)-like call (bytes read, 0 at end
// of input, -1 with errno). A short read is not the end of the input: pipes,
// terminals and devices hand bytes over in pieces, so reading goes on until
// the block is full or the input ends. Interrupted reads are retried.
// Returns the number of bytes in the block, or -1 with errno on failure.
template <class ReadSome>
std::ptrdiff_t fill_block(ReadSome&& read_some, std::span<unsigned char> block) {
  std::size_t filled = 0;
  while (filled < block.size()) {
    auto got = read_some(block.data() + filled, block.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<std::ptrdiff_t>(filled);
}
