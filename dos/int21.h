#pragma once

#include <cstdint>

// The DOS system call: INT 21h with the function in AH. DOS keeps every
// register it does not return in, and sets the carry flag on failure, with
// the error number in AX.
struct Int21 {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// Returns true on success; `call` then holds what DOS returned.
inline bool int21(Int21& call) {
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(call.ax), "+b"(call.bx), "+c"(call.cx), "+d"(call.dx)
               :
               : "memory");
  return !failed;
}

// The address of a near object, as DOS takes it in DX: the whole program is
// one 64 KiB segment, so the offset is all of it.
template <class T>
std::uint16_t near_offset(T* object) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
}

// The command tail DOS leaves in the program segment prefix: its length, then
// the text after the program's name, ended by CR.
struct CommandTail {
  std::uint8_t size;
  char text[127];
};
// At offset 80h of the segment; placed there by the linker script.
extern "C" CommandTail dos_command_tail;
