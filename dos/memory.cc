// The block functions the compiler calls for copies and fills it does not
// inline. This file alone is built freestanding, so that none of these loops
// is turned back into a call to itself; the rest is built hosted, where the
// compiler inlines the small fixed-size copies that the encoder is made of.
// The string instructions run with 32-bit registers (addr32): the high halves
// are zero, as every address in the segment is below 64 KiB. The direction
// flag is clear on entry, as the calling convention says.

#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t size) {
  void* start = to;
  asm volatile("addr32 rep movsb" : "+D"(to), "+S"(from), "+c"(size) : : "memory");
  return start;
}

void* memmove(void* to, const void* from, std::size_t size) {
  if (to <= from || static_cast<const char*>(from) + size <= to) return memcpy(to, from, size);
  // Overlapping with the source first: copy from the end down.
  void* start = to;
  char* last_to = static_cast<char*>(to) + size - 1;
  const char* last_from = static_cast<const char*>(from) + size - 1;
  asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(last_to), "+S"(last_from), "+c"(size) : : "memory");
  return start;
}

void* memset(void* to, int value, std::size_t size) {
  void* start = to;
  asm volatile("addr32 rep stosb" : "+D"(to), "+c"(size) : "a"(value) : "memory");
  return start;
}

void* memchr(const void* in, int value, std::size_t size) {
  if (size == 0) return nullptr;
  bool found;
  asm("addr32 repne scasb" : "=@ccz"(found), "+D"(in), "+c"(size) : "a"(value) : "memory");
  return found ? const_cast<char*>(static_cast<const char*>(in) - 1) : nullptr;
}

std::size_t strlen(const char* text) {
  const char* end = text;
  while (*end != '\0') ++end;
  return static_cast<std::size_t>(end - text);
}

int memcmp(const void* a, const void* b, std::size_t size) {
  auto* x = static_cast<const unsigned char*>(a);
  auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < size; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
