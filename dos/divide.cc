// Unsigned 64-bit division, which the compiler leaves to calls (the byte
// count's decimal digits need it). The compiler's own library has them only
// as 32-bit protected-mode code, which hangs in real mode.

#include <cstdint>

namespace {

struct Quotient {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

// A divisor that fits 32 bits, the usual case: two of the 386's 64-by-32-bit
// divisions, the high half's remainder carried into the low half's.
Quotient divide_by_narrow(std::uint64_t dividend, std::uint32_t divisor) {
  auto high = static_cast<std::uint32_t>(dividend >> 32);
  auto low = static_cast<std::uint32_t>(dividend);
  std::uint32_t high_quotient = high / divisor;
  std::uint32_t carried = high % divisor;
  std::uint32_t low_quotient;
  asm("divl %4" : "=a"(low_quotient), "=d"(carried) : "a"(low), "d"(carried), "rm"(divisor));
  return {std::uint64_t{high_quotient} << 32 | low_quotient, carried};
}

// Any other divisor, bit by bit. The remainder stays below the divisor, so
// a bit shifted out of it means it exceeds the divisor.
Quotient divide_by_wide(std::uint64_t dividend, std::uint64_t divisor) {
  Quotient result{0, 0};
  for (int bit = 63; bit >= 0; --bit) {
    bool over = (result.remainder >> 63) != 0;
    result.remainder = result.remainder << 1 | ((dividend >> bit) & 1);
    if (over || result.remainder >= divisor) {
      result.remainder -= divisor;
      result.quotient |= std::uint64_t{1} << bit;
    }
  }
  return result;
}

Quotient divide(std::uint64_t dividend, std::uint64_t divisor) {
  if (divisor >> 32 == 0) return divide_by_narrow(dividend, static_cast<std::uint32_t>(divisor));
  return divide_by_wide(dividend, divisor);
}

}  // namespace

extern "C" {

std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* remainder) {
  Quotient result = divide(dividend, divisor);
  if (remainder != nullptr) *remainder = result.remainder;
  return result.quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  return divide(dividend, divisor).quotient;
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
  return divide(dividend, divisor).remainder;
}

}  // extern "C"
