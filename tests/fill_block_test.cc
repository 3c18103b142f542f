#include "fill_block.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// A read that hands out `data` in the given piece sizes; a piece of -1 is a
// failure with the paired errno, and a piece of 0 an end of input.
struct ScriptedRead {
  std::vector<unsigned char> data;
  std::vector<std::ptrdiff_t> pieces;
  int error = EIO;
  std::size_t offset = 0;
  std::size_t calls = 0;

  std::ptrdiff_t operator()(unsigned char* into, std::size_t size) {
    std::ptrdiff_t piece = calls < pieces.size() ? pieces[calls] : static_cast<std::ptrdiff_t>(size);
    ++calls;
    if (piece < 0) {
      errno = error;
      return -1;
    }
    std::size_t count = std::min({static_cast<std::size_t>(piece), size, data.size() - offset});
    // memcpy from an empty vector's null data is undefined even for no bytes.
    if (count > 0) std::memcpy(into, data.data() + offset, count);
    offset += count;
    return static_cast<std::ptrdiff_t>(count);
  }
};

std::vector<unsigned char> counting(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(1));
  return bytes;
}

TEST(FillBlock, ShortPiecesAndInterruptionsStillFillTheBlock) {
  const struct {
    const char* name;
    std::size_t size;
    std::vector<std::ptrdiff_t> pieces;
    int error;
    std::ptrdiff_t expected;
  } cases[] = {
      {"one read", 600, {}, EIO, 512},
      {"pieces of a pipe", 600, {1, 100, 7, 300}, EIO, 512},
      {"interrupted twice", 600, {-1, 200, -1}, EINTR, 512},
      {"end of input mid-block", 40, {10, 10}, EIO, 40},
      {"empty input", 0, {}, EIO, 0},
  };
  for (const auto& c : cases) {
    ScriptedRead read{counting(c.size), c.pieces, c.error};
    std::vector<unsigned char> block(512);
    EXPECT_EQ(fill_block(read, block), c.expected) << c.name;
    auto wanted = counting(c.size);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + c.expected, wanted.begin())) << c.name;
  }
}

TEST(FillBlock, StopsAtTheFirstEndOfInput) {
  // A terminal may deliver more after an end of input; the block ends there.
  ScriptedRead read{counting(100), {10, 0, 50}};
  std::vector<unsigned char> block(512);
  EXPECT_EQ(fill_block(read, block), 10);
  EXPECT_EQ(read.calls, 2U);
}

TEST(FillBlock, AFailureIsReportedWithItsErrno) {
  ScriptedRead read{counting(600), {100, -1}, EIO};
  std::vector<unsigned char> block(512);
  errno = 0;
  EXPECT_EQ(fill_block(read, block), -1);
  EXPECT_EQ(errno, EIO);
}

}  // namespace
