#include "array_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Vector code is built only where the compiler can target one function at a
// processor feature and the program can ask the processor for it at run time,
// and not for a system that never turns the vector registers on (DOS), where
// the processor may report them all the same: DOLVENIX_NO_SSE.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(DOLVENIX_NO_SSE)
#define DOLVENIX_SSSE3_LINES 1
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t DIGITS_END = 4;  // "0xHH" without its comma
constexpr std::string_view LAST_ENTRY_END = ",\n";
static_assert(DIGITS_END + LAST_ENTRY_END.size() == ENTRY_SIZE + 1);

// A full line: every entry but the last is one slot-wide store whose spare
// bytes the next entry overwrites; the last ends exactly at the line end, so
// nothing is written past the line.
char* encode_full_line(const unsigned char* line, char* out) {
  for (std::size_t i = 0; i + 1 < ENTRIES_PER_LINE; ++i) {
    std::memcpy(out + i * ENTRY_SIZE, ENTRY_TEXT[line[i]].data(), ENTRY_SLOT);
  }
  char* last = out + (ENTRIES_PER_LINE - 1) * ENTRY_SIZE;
  std::memcpy(last, ENTRY_TEXT[line[ENTRIES_PER_LINE - 1]].data(), DIGITS_END);
  std::memcpy(last + DIGITS_END, LAST_ENTRY_END.data(), LAST_ENTRY_END.size());
  return out + LINE_TEXT_SIZE;
}

// The short line that may end the input.
char* encode_short_line(std::span<const unsigned char> line, char* out) {
  for (unsigned char byte : line) {
    std::memcpy(out, ENTRY_TEXT[byte].data(), ENTRY_SIZE);
    out += ENTRY_SIZE;
  }
  *out++ = '\n';
  return out;
}

char* encode_lines_portable(std::span<const unsigned char> bytes, char* out) {
  while (bytes.size() >= ENTRIES_PER_LINE) {
    out = encode_full_line(bytes.data(), out);
    bytes = bytes.subspan(ENTRIES_PER_LINE);
  }
  if (!bytes.empty()) out = encode_short_line(bytes, out);
  return out;
}

#ifdef DOLVENIX_SSSE3_LINES

// A line of 16 entries is 80 characters: five 16-byte pieces. Each piece is a
// byte shuffle of 8 digit pairs (entries FIRST_ENTRY[k] to FIRST_ENTRY[k] + 7)
// with the "0x" and "," of the entry text laid over it.
constexpr std::size_t VECTOR = 16;
constexpr std::size_t PIECES = ENTRIES_PER_LINE * ENTRY_SIZE / VECTOR;
static_assert(ENTRIES_PER_LINE == VECTOR && PIECES * VECTOR == ENTRIES_PER_LINE * ENTRY_SIZE);
constexpr std::array<std::size_t, PIECES> FIRST_ENTRY = {0, 0, 4, 8, 8};

struct Piece {
  std::array<char, VECTOR> shuffle;  // digit index, or -128 for a zero
  std::array<char, VECTOR> overlay;  // entry text where the digits are not
};

constexpr bool is_digit_column(std::size_t column) { return column == 2 || column == 3; }

// A piece's shuffle picks only from the eight digit pairs it is handed.
constexpr bool pieces_reach_their_digits() {
  for (std::size_t k = 0; k < PIECES; ++k) {
    for (std::size_t at = k * VECTOR; at < (k + 1) * VECTOR; ++at) {
      std::size_t entry = at / ENTRY_SIZE;
      if (is_digit_column(at % ENTRY_SIZE) && (entry < FIRST_ENTRY[k] || entry >= FIRST_ENTRY[k] + 8)) return false;
    }
  }
  return true;
}
static_assert(pieces_reach_their_digits(), "a piece needs a digit outside its eight pairs");

constexpr auto PIECE = [] {
  std::array<Piece, PIECES> pieces{};
  for (std::size_t k = 0; k < PIECES; ++k) {
    for (std::size_t j = 0; j < VECTOR; ++j) {
      std::size_t at = k * VECTOR + j;
      std::size_t entry = at / ENTRY_SIZE;
      std::size_t column = at % ENTRY_SIZE;
      bool digit = is_digit_column(column);
      pieces[k].shuffle[j] = digit ? static_cast<char>((entry - FIRST_ENTRY[k]) * 2 + column - 2) : char{-128};
      pieces[k].overlay[j] = digit ? '\0' : ENTRY_TEXT[0][column];
    }
  }
  return pieces;
}();

constexpr auto HEX_DIGITS = [] {
  std::array<char, VECTOR> digits{};
  for (unsigned value = 0; value < VECTOR; ++value) digits[value] = put_hex_digit(value);
  return digits;
}();

__attribute__((target("ssse3"))) __m128i load(const char* from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

__attribute__((target("ssse3"))) void put_piece(char* out, __m128i pairs, const Piece& piece) {
  __m128i text = _mm_or_si128(_mm_shuffle_epi8(pairs, load(piece.shuffle.data())), load(piece.overlay.data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
}

__attribute__((target("ssse3"))) char* encode_lines_ssse3(std::span<const unsigned char> bytes, char* out) {
  const __m128i digits = load(HEX_DIGITS.data());
  const __m128i low_four = _mm_set1_epi8(0x0F);
  while (bytes.size() >= ENTRIES_PER_LINE) {
    __m128i line = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
    __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(line, 4), low_four));
    __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(line, low_four));
    __m128i first = _mm_unpacklo_epi8(high, low);          // entries 0-7
    __m128i second = _mm_unpackhi_epi8(high, low);         // entries 8-15
    __m128i middle = _mm_alignr_epi8(second, first, 8);    // entries 4-11
    put_piece(out, first, PIECE[0]);
    put_piece(out + VECTOR, first, PIECE[1]);
    put_piece(out + 2 * VECTOR, middle, PIECE[2]);
    put_piece(out + 3 * VECTOR, second, PIECE[3]);
    put_piece(out + 4 * VECTOR, second, PIECE[4]);
    out[PIECES * VECTOR] = '\n';
    out += LINE_TEXT_SIZE;
    bytes = bytes.subspan(ENTRIES_PER_LINE);
  }
  if (!bytes.empty()) out = encode_short_line(bytes, out);
  return out;
}

bool has_ssse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

#endif  // DOLVENIX_SSSE3_LINES

}  // namespace

std::span<const LineEncoder> line_encoders() {
  static constexpr LineEncoder all[] = {
      {"portable", encode_lines_portable},
#ifdef DOLVENIX_SSSE3_LINES
      {"ssse3", encode_lines_ssse3},
#endif
  };
#ifdef DOLVENIX_SSSE3_LINES
  static const std::size_t runnable = has_ssse3() ? 2 : 1;
#else
  constexpr std::size_t runnable = 1;
#endif
  return {all, runnable};
}

char* encode_lines(std::span<const unsigned char> bytes, char* out) {
  static const auto fastest = line_encoders().back().encode;
  return fastest(bytes, out);
}

char* put_trailer(std::uint64_t byte_total, char* out) {
  out = std::copy(TRAILER_HEAD.begin(), TRAILER_HEAD.end(), out);
  out = std::to_chars(out, out + 20, byte_total).ptr;
  return std::copy(TRAILER_TAIL.begin(), TRAILER_TAIL.end(), out);
}
