#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The assembler source of an embedded array, for every object format the
// embedding knows (ELF, Mach-O, COFF): written here once, for a single
// file's LARGE object, for a set's parts and for the installed header's
// DOLVENIX_EMBED_INCBIN alike. The source is
// preprocessed by the target's C compiler driver, whose macros say the
// object format, the label prefix and the size of size_t.

struct AssembledArray {
  // The writer, named in the source's comment and in its #error lines.
  std::string_view writer;
  // The array's symbol as C names it; the label prefix is added by the
  // preprocessor.
  std::string_view symbol;
  // What the array is, for the comment that opens the source.
  std::string_view about;
  bool is_const = false;
  // A power of two; 1 for no alignment of its own.
  unsigned long align = 1;
  // The array's bytes, to tell whether they need the large data sections of
  // x86-64.
  std::uint64_t size = 0;
  // <symbol>_size, a const size_t of the bytes' count before the final 0.
  bool size_symbol = false;
};

// Whether an array of <size> bytes (what AssembledArray::size holds) goes
// to the large data sections where x86-64 ELF has them.
bool needs_large_data(std::uint64_t size);

// <bytes> as the inside of an assembler (or C) string: every byte that is
// not plainly a path's an octal escape of three digits (\x would run on), so
// that ", \, and the ? of a trigraph are the bytes they are.
std::string assembler_string(std::string_view bytes);

// Up to the array's label: the names, the section, the symbol's binding and
// visibility, and the alignment. What follows it is the array's bytes, under
// the name ARRAY_ where a directive needs it.
std::string array_begin(const AssembledArray& array);

// One file's bytes where the source stands, read by the assembler.
std::string array_incbin(std::string_view path);

// After the bytes and their final 0: the array's size for ELF, the size
// symbol where wanted, and the note of a stack that is not executable.
std::string array_end(const AssembledArray& array);

// dolvenix_embed_incbin.h, the installed header's array of
// DOLVENIX_EMBED_INCBIN: every line of the template, each under the #if of
// the format and of the user's macros that it stands for.
std::string incbin_header();
