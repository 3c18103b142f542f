#pragma once

#include <cstdio>
#include <span>
#include <string>

// The entry lines written out the slow way, one printf entry at a time, to
// hold the table-driven and vector encoders to.
inline std::string plain_lines(std::span<const unsigned char> bytes) {
  std::string text;
  char entry[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(entry, sizeof entry, "0x%02X,", static_cast<unsigned>(bytes[i]));
    text += entry;
    if (i % 16 == 15 || i + 1 == bytes.size()) text += '\n';
  }
  return text;
}
