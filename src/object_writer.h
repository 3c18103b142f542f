#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The relocatable object of embedded arrays, written without an assembler:
// the same symbols, sections, flags, alignment and sizes as the assembler
// makes of the sources that object_format.h writes, for the formats and
// machines below. The bytes are streamed from their files a block at a time,
// so that the memory needed is the same whatever their size.

enum class ObjectKind : unsigned char { Elf, Coff, MachO };

struct ObjectTarget {
  // The name that --format takes.
  std::string_view name;
  ObjectKind kind;
  // ELF e_machine, COFF Machine, Mach-O cputype.
  std::uint32_t machine;
  // ELF e_flags, Mach-O cpusubtype.
  std::uint32_t flags;
  bool big_endian;
  // The size of an address and of size_t: 4 or 8.
  unsigned word;
  // The label prefix of a C name: _ (32-bit Windows, Mach-O) or none.
  bool underscore;
  // x86-64 ELF, whose arrays past 2 GiB go to the large data sections.
  bool large_sections;
};

// The target named <name>, or none.
const ObjectTarget* find_object_target(std::string_view name);

// The names of every target, for the message of one that is none of them.
std::string object_target_names();

// The bytes of one file, followed in the array by a 0 that is not counted.
struct ObjectPiece {
  std::string path;
  // What the file held when it was looked at: another size where it is read
  // stops the run, naming it.
  std::uint64_t size = 0;
};

// An address that the linker writes into a table: the symbol's (as C names
// it, defined in the same object or in another) plus <addend>, at <at>
// bytes into the table, a word of the target's size.
struct ObjectReference {
  std::uint64_t at = 0;
  std::string symbol;
  std::uint64_t addend = 0;
};

struct ObjectArray {
  // As C names it; the label prefix is added for the target.
  std::string symbol;
  bool is_const = false;
  // A power of two; each piece starts at a multiple of it.
  unsigned long align = 1;
  std::vector<ObjectPiece> pieces;
  // <symbol>_size, a const size_t of the bytes' count before the final 0.
  bool size_symbol = false;
  // In the large data sections of x86-64 (needs_large_data of the size that
  // the assembler source was written for).
  bool large = false;
  // A table of the writer's own: <bytes> as they are (no final 0), read-only,
  // with the addresses of <references> in it; in place of the pieces.
  bool table = false;
  std::string bytes{};
  std::vector<ObjectReference> references{};
};

// The object of <arrays> for <target> at <path>: written to <path>.tmp, and
// put in <path>'s place only where its bytes differ, so that an object that
// came out the same keeps its time. Whether it was replaced. A file that
// cannot be read, or whose size is not the one given, or sizes past what the
// format holds end the run with a message naming them, and leave no object
// at <path>.
bool write_object(const ObjectTarget& target, const std::vector<ObjectArray>& arrays, const std::string& path);

// The target of the relocatable object <bytes> (its first bytes: the
// headers), or none, with what it is in <what> for a message.
const ObjectTarget* target_of_object(std::string_view bytes, std::string& what);
