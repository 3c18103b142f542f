#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The text of the hexdata array: a header line, entry lines of
// ENTRIES_PER_LINE "0xHH," entries each, and a trailer with the byte count.

inline constexpr std::size_t ENTRIES_PER_LINE = 16;
inline constexpr std::string_view ARRAY_HEADER = "char  hexdata[] = { \n";
inline constexpr std::string_view TRAILER_HEAD = "0x00   };    /* ";
inline constexpr std::string_view TRAILER_TAIL = " bytes */";

inline constexpr std::size_t ENTRY_SIZE = 5;  // "0xHH,"
inline constexpr std::size_t LINE_TEXT_SIZE = ENTRIES_PER_LINE * ENTRY_SIZE + 1;
// 20 digits hold the largest unsigned 64-bit count.
inline constexpr std::size_t TRAILER_MAX = TRAILER_HEAD.size() + 20 + TRAILER_TAIL.size();

// The digit for the low four bits of value: 0-9, then uppercase A-F.
constexpr char put_hex_digit(unsigned value) {
  value &= 0xFU;
  return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

// Stores the high digit, then the low one; returns the end.
constexpr char* put_hex_byte(unsigned char byte, char* out) {
  *out++ = put_hex_digit(byte >> 4U);
  *out++ = put_hex_digit(byte);
  return out;
}

// Every entry text sits in a slot of ENTRY_SLOT bytes so that it goes out in
// one fixed-width store; the bytes past the entry are overwritten by the next.
inline constexpr std::size_t ENTRY_SLOT = 8;
static_assert(ENTRY_SLOT >= ENTRY_SIZE);

// The text of every possible entry, made once at compile time.
alignas(ENTRY_SLOT) inline constexpr auto ENTRY_TEXT = [] {
  std::array<std::array<char, ENTRY_SLOT>, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    auto& entry = table[byte];
    entry[0] = '0';
    entry[1] = 'x';
    put_hex_byte(static_cast<unsigned char>(byte), &entry[2]);
    entry[4] = ',';
  }
  return table;
}();

// Worst case text for `size` bytes: full lines, one of them possibly short.
constexpr std::size_t lines_text_max(std::size_t size) {
  return (size + ENTRIES_PER_LINE - 1) / ENTRIES_PER_LINE * LINE_TEXT_SIZE;
}

// Writes the entry lines for `bytes`, which start at the beginning of a line,
// each line ended by '\n'; returns the end. Needs lines_text_max(size) room.
// Uses the fastest of line_encoders().
char* encode_lines(std::span<const unsigned char> bytes, char* out);

// One way of producing exactly the text of encode_lines.
struct LineEncoder {
  std::string_view name;
  char* (*encode)(std::span<const unsigned char> bytes, char* out);
};

// The encoders this processor can run, the portable one first and the
// fastest last; each is held to the same text by the tests.
std::span<const LineEncoder> line_encoders();

// Writes the trailer for `byte_total`, without a line end; returns the end.
// Needs TRAILER_MAX room.
char* put_trailer(std::uint64_t byte_total, char* out);
