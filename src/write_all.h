#pragma once

#include <cerrno>
#include <cstddef>

// Hands all of `size` bytes to `write_some`, a write(2)-like call (the count
// written, which may be short, or -1 with errno): partial writes are
// continued and interrupted ones retried. Returns false with errno set on the
// first real failure.
template <class WriteSome>
bool write_all(WriteSome&& write_some, const char* data, std::size_t size) {
  while (size > 0) {
    auto written = write_some(data, size);
    if (written == -1) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}
