#include "array_text.h"

#include <gtest/gtest.h>

#include "plain_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string encode(const std::vector<unsigned char>& bytes) {
  std::string text(lines_text_max(bytes.size()), '\0');
  char* end = encode_lines(bytes, text.data());
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

TEST(ArrayText, DigitsAreUppercaseHexHighFirst) {
  const struct {
    unsigned char byte;
    const char* text;
  } cases[] = {{0x00, "00"}, {0x09, "09"}, {0x0A, "0A"}, {0x1A, "1A"},
               {0x7F, "7F"}, {0x80, "80"}, {0xA5, "A5"}, {0xFF, "FF"}};
  for (const auto& c : cases) {
    char out[2];
    put_hex_byte(c.byte, out);
    EXPECT_EQ(std::string(out, 2), c.text) << int{c.byte};
  }
  EXPECT_EQ(put_hex_digit(0x3F), 'F') << "only the low four bits count";
}

TEST(ArrayText, EveryByteValueMatchesTheReference) {
  std::vector<unsigned char> all(256);
  for (unsigned i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(encode(all), plain_lines(all));
}

TEST(ArrayText, LineBreaksAroundLineEdges) {
  for (std::size_t size : {0U, 1U, 15U, 16U, 17U, 31U, 32U, 33U, 511U, 512U}) {
    std::vector<unsigned char> bytes(size, 0xAB);
    std::string text = encode(bytes);
    EXPECT_EQ(text, plain_lines(bytes)) << size;
    EXPECT_LE(text.size(), lines_text_max(size)) << size;
  }
}

TEST(ArrayText, TrailerCountsPastSixteenAndThirtyTwoBits) {
  const struct {
    std::uint64_t total;
    const char* text;
  } cases[] = {
      {0, "0x00   };    /* 0 bytes */"},
      {65536, "0x00   };    /* 65536 bytes */"},
      {70000, "0x00   };    /* 70000 bytes */"},
      {5368709120ULL, "0x00   };    /* 5368709120 bytes */"},
      {UINT64_MAX, "0x00   };    /* 18446744073709551615 bytes */"},
  };
  for (const auto& c : cases) {
    // Room to spare, so that a trailer longer than the room it asks for shows
    // as a failure here rather than as a store past the end.
    char out[TRAILER_MAX + 32];
    char* end = put_trailer(c.total, out);
    EXPECT_EQ(std::string(out, end), c.text);
    EXPECT_LE(static_cast<std::size_t>(end - out), TRAILER_MAX) << c.text;
  }
}

}  // namespace
