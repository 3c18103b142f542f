// Writes the bytes of rom to standard output, once it has checked the
// array's alignment and its final 0; the header must declare it const.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "rom.h"

static_assert(std::is_const<std::remove_extent<decltype(rom)>::type>::value,
              "rom.h declares rom without const");

int main() {
  if (reinterpret_cast<std::uintptr_t>(rom) % 16 != 0) {
    std::fprintf(stderr, "rom is at %p, not a multiple of 16\n", static_cast<const void*>(rom));
    return 1;
  }
  if (rom[rom_size] != 0) {
    std::fprintf(stderr, "rom has no final 0\n");
    return 1;
  }
  return std::fwrite(rom, 1, rom_size, stdout) == rom_size ? 0 : 1;
}
