#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "array_text.h"
#include "plain_format.h"

namespace {

// mt19937's sequence is fixed by the standard, unlike the distributions, so
// the same cases come up with every compiler and library.
struct Cases {
  std::mt19937 next{20240229};
  std::size_t below(std::size_t bound) { return next() % bound; }
};

constexpr char UNTOUCHED = '\x7F';
constexpr std::size_t MARGIN = 64;  // checked past the room an encoder is given

void expect_plain_text(const LineEncoder& encoder, Cases& cases, std::size_t rounds) {
  std::vector<unsigned char> input(2048 + 16);
  std::vector<char> output(lines_text_max(2048) + 16 + MARGIN);
  for (std::size_t round = 0; round < rounds; ++round) {
    // Sizes cover every remainder of a line and more than a block; the
    // offsets put input and output at every alignment.
    std::size_t size = cases.below(2048 + 1);
    std::size_t in_at = cases.below(16);
    std::size_t out_at = cases.below(16);
    for (auto& byte : input) byte = static_cast<unsigned char>(cases.next());
    std::fill(output.begin(), output.end(), UNTOUCHED);
    const unsigned char* bytes = input.data() + in_at;
    char* out = output.data() + out_at;

    char* end = encoder.encode({bytes, size}, out);

    std::string expected = plain_lines({bytes, size});
    ASSERT_EQ(std::string(out, end), expected) << encoder.name << " size " << size << " round " << round;
    std::string room_left(end, out + lines_text_max(size) + MARGIN);
    ASSERT_EQ(room_left, std::string(room_left.size(), UNTOUCHED))
        << encoder.name << " wrote past its text, size " << size << " round " << round;
  }
}

TEST(LineEncoders, EachAgreesWithThePlainFormatOnRandomInput) {
  auto encoders = line_encoders();
  ASSERT_FALSE(encoders.empty());
  EXPECT_EQ(encoders.front().name, "portable");
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(DOLVENIX_NO_SSE)
  // Asked of the processor here as well: the text alone cannot show a tool
  // left on the portable encoder where the vector one runs, nor one that
  // would run vector code where the processor has none (CTest runs the
  // units once more on an emulated processor without SSSE3).
  EXPECT_EQ(encoders.back().name, __builtin_cpu_supports("ssse3") ? "ssse3" : "portable");
#endif
  for (const auto& encoder : encoders) {
    Cases cases;  // the same inputs for every encoder
    expect_plain_text(encoder, cases, 400);
  }
}

TEST(LineEncoders, TheChosenOneAgreesWithThePlainFormatOnRandomInput) {
  Cases cases;
  expect_plain_text({"encode_lines", encode_lines}, cases, 100);
}

}  // namespace
