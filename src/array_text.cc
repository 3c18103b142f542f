#include "array_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

char* encode_lines(std::span<const unsigned char> bytes, char* out) {
  while (!bytes.empty()) {
    auto line = bytes.first(std::min(bytes.size(), ENTRIES_PER_LINE));
    for (unsigned char byte : line) {
      std::memcpy(out, ENTRY_TEXT[byte].data(), ENTRY_SIZE);
      out += ENTRY_SIZE;
    }
    *out++ = '\n';
    bytes = bytes.subspan(line.size());
  }
  return out;
}

char* put_trailer(std::uint64_t byte_total, char* out) {
  out = std::copy(TRAILER_HEAD.begin(), TRAILER_HEAD.end(), out);
  out = std::to_chars(out, out + 20, byte_total).ptr;
  return std::copy(TRAILER_TAIL.begin(), TRAILER_TAIL.end(), out);
}
