#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

#include "array_text.h"
#include "fill_block.h"

inline constexpr std::size_t BLOCK_SIZE = 512;
static_assert(BLOCK_SIZE % ENTRIES_PER_LINE == 0, "a full block must end on a line end");
// Text of one full block: 32 lines of 16 entries and a line end.
inline constexpr std::size_t BLOCK_TEXT_MAX = lines_text_max(BLOCK_SIZE);

// Writes the hexdata array for everything `input` holds to standard output.
// `name` is the file name as typed, for the "cannot read" line. Does not
// return after a failed read or write.
void write_array(int input, const char* name);

// The block loop of write_array, apart from descriptors and standard output
// so that it can be driven in memory: `read_some` is a read(2)-like call,
// `output.space(need)` gives room for `need` bytes and `output.commit(end)`
// keeps the text up to `end`. A failed read is handed to `read_failed(errno)`
// and, should that return, ends the text there without a trailer.
template <class ReadSome, class Output, class ReadFailed>
void put_array(ReadSome&& read_some, std::span<unsigned char, BLOCK_SIZE> block, Output& output,
               ReadFailed&& read_failed) {
  char* out = output.space(ARRAY_HEADER.size());
  output.commit(std::copy(ARRAY_HEADER.begin(), ARRAY_HEADER.end(), out));
  std::uint64_t byte_total = 0;
  for (;;) {
    auto got = fill_block(read_some, block);
    if (got == -1) {
      read_failed(errno);
      return;
    }
    auto size = static_cast<std::size_t>(got);
    byte_total += size;
    out = output.space(BLOCK_TEXT_MAX);
    output.commit(encode_lines(block.first(size), out));
    // Only the block that the end of the input cut short is the last.
    if (size < BLOCK_SIZE) break;
  }
  out = output.space(TRAILER_MAX);
  output.commit(put_trailer(byte_total, out));
}
