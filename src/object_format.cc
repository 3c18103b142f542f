#include "object_format.h"

#include <cstring>

namespace {

// Past 2 GiB an array pushes what follows it out of reach of the 32-bit
// offsets of the small code model (the C runtime's own code has them): on
// x86-64 it goes to the large data sections, which the linker places after
// everything else.
constexpr std::uint64_t LARGE_DATA = std::uint64_t{1} << 31;

std::string elf_section(const AssembledArray& a, bool large) {
  std::string name(a.symbol);
  if (large) return a.is_const ? ".section .lrodata." + name + ",\"al\",%progbits\n"
                               : ".section .ldata." + name + ",\"awl\",%progbits\n";
  return a.is_const ? ".section .rodata." + name + ",\"a\",%progbits\n"
                    : ".section .data." + name + ",\"aw\",%progbits\n";
}

}  // namespace

std::string assembler_string(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
         std::strchr(" /._+,=@~:-", c) != nullptr) && c != '\0') {
      out += c;
      continue;
    }
    char escape[4] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                      static_cast<char>('0' + (b & 7))};
    out.append(escape, sizeof escape);
  }
  return out;
}

std::string array_begin(const AssembledArray& a) {
  std::string symbol(a.symbol), writer(a.writer);
  std::string out = "/* Written by " + writer + ": " + std::string(a.about) +
                    " */\n"
                    // The name as C writes it: __USER_LABEL_PREFIX__ is _
                    // (Mach-O, 32-bit Windows) or nothing, and an empty macro
                    // argument, which pasting it would need, is one that
                    // -Wpedantic reports; with _ defined as 1 the prefix is a
                    // number that #if can read.
                    "#define _ 1\n#if __USER_LABEL_PREFIX__ + 0\n#define ARRAY_ _" +
                    symbol + "\n#define SIZE_ _" + symbol + "_size\n#else\n#define ARRAY_ " + symbol +
                    "\n#define SIZE_ " + symbol + "_size\n#endif\n#undef _\n";
  if (a.size_symbol) {
    out += "#if __SIZEOF_SIZE_T__ == 8\n#define SIZE_T_ .quad\n#elif __SIZEOF_SIZE_T__ == 4\n"
           "#define SIZE_T_ .long\n#elif __SIZEOF_SIZE_T__ == 2\n#define SIZE_T_ .short\n#else\n"
           "#error \"" + writer + ": an assembler source knows a size_t of 2, 4 or 8 bytes only\"\n#endif\n";
  }
  // ELF: a section for each array, as -fdata-sections gives, hidden, as the
  // objects of the text are, with the type and size that a debugger and the
  // dynamic linker expect. Mach-O: hidden too. COFF has no visibility: a
  // program's data is its own unless exported. A directive a line: arm64
  // Mach-O reads a ; as a comment.
  out += "#if defined(__ELF__)\n";
  if (a.size >= LARGE_DATA) {
    out += "#if defined(__x86_64__) && !defined(__ILP32__)\n" + elf_section(a, true) + "#else\n" +
           elf_section(a, false) + "#endif\n";
  } else {
    out += elf_section(a, false);
  }
  out += ".globl ARRAY_\n.hidden ARRAY_\n.type ARRAY_,%object\n"
         "#elif defined(__APPLE__) && defined(__MACH__)\n";
  out += a.is_const ? ".section __TEXT,__const\n" : ".section __DATA,__data\n";
  out += ".globl ARRAY_\n.private_extern ARRAY_\n#elif defined(_WIN32) || defined(__CYGWIN__)\n";
  out += a.is_const ? ".section .rdata,\"dr\"\n" : ".data\n";
  out += ".globl ARRAY_\n#else\n#error \"" + writer +
         ": an assembler source knows ELF, COFF and Mach-O objects only\"\n#endif\n";
  if (a.align > 1) out += ".balign " + std::to_string(a.align) + "\n";
  out += "ARRAY_:\n";
  return out;
}

std::string array_incbin(std::string_view path) { return ".incbin \"" + assembler_string(path) + "\"\n"; }

std::string array_end(const AssembledArray& a) {
  // 9: ends the bytes and their 0, which the size symbol counts back from.
  std::string out = "9:\n#if defined(__ELF__)\n.size ARRAY_, . - ARRAY_\n";
  if (a.size_symbol) {
    std::string symbol(a.symbol);
    out += ".section .rodata." + symbol +
           "_size,\"a\",%progbits\n.globl SIZE_\n.hidden SIZE_\n.type SIZE_,%object\n"
           "#elif defined(__APPLE__) && defined(__MACH__)\n.section __TEXT,__const\n.globl SIZE_\n"
           ".private_extern SIZE_\n#else\n.section .rdata,\"dr\"\n.globl SIZE_\n#endif\n"
           ".balign __SIZEOF_SIZE_T__\nSIZE_:\nSIZE_T_ 9b - ARRAY_ - 1\n#if defined(__ELF__)\n"
           ".size SIZE_, __SIZEOF_SIZE_T__\n";
  }
  // The note of a stack that is not executable, which an assembler source
  // does not get by itself.
  out += ".section .note.GNU-stack,\"\",%progbits\n#endif\n";
  return out;
}
