#include "object_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "directory_walk.h"
#include "generated_file.h"

namespace fs = std::filesystem;

namespace {

using std::uint64_t;

// The targets, as the assembler's objects for them are: ARM EABI version 5
// (whose calling convention of floating point, in the attributes of code,
// data has none of), RISC-V's compressed instructions and double-float
// calling convention (which a linker checks every object of a program
// agrees on, data or not); the others say nothing in their flags.
constexpr std::uint32_t EM_386 = 3, EM_S390 = 22, EM_PPC64 = 21, EM_ARM = 40, EM_X86_64 = 62,
                        EM_AARCH64 = 183, EM_RISCV = 243;
constexpr std::uint32_t ARM_EABI5 = 0x05000000, RISCV_RVC_DOUBLE = 0x5;
constexpr std::uint32_t COFF_I386 = 0x14c, COFF_AMD64 = 0x8664, COFF_ARM64 = 0xaa64;
constexpr std::uint32_t MACHO_X86_64 = 0x01000007, MACHO_ARM64 = 0x0100000c;

// Every target the writer knows, in the order the manual lists them.
constexpr std::array TARGETS{
    ObjectTarget{"elf64-x86-64", ObjectKind::Elf, EM_X86_64, 0, false, 8, false, true},
    ObjectTarget{"elf32-i386", ObjectKind::Elf, EM_386, 0, false, 4, false, false},
    ObjectTarget{"elf32-littlearm", ObjectKind::Elf, EM_ARM, ARM_EABI5, false, 4, false, false},
    ObjectTarget{"elf64-littleaarch64", ObjectKind::Elf, EM_AARCH64, 0, false, 8, false, false},
    ObjectTarget{"elf64-s390", ObjectKind::Elf, EM_S390, 0, true, 8, false, false},
    ObjectTarget{"elf64-littleriscv", ObjectKind::Elf, EM_RISCV, RISCV_RVC_DOUBLE, false, 8, false, false},
    ObjectTarget{"elf64-powerpcle", ObjectKind::Elf, EM_PPC64, 0, false, 8, false, false},
    ObjectTarget{"coff-x86-64", ObjectKind::Coff, COFF_AMD64, 0, false, 8, false, false},
    ObjectTarget{"coff-i386", ObjectKind::Coff, COFF_I386, 0, false, 4, true, false},
    ObjectTarget{"coff-arm64", ObjectKind::Coff, COFF_ARM64, 0, false, 8, false, false},
    ObjectTarget{"macho-x86-64", ObjectKind::MachO, MACHO_X86_64, 3, false, 8, true, false},
    ObjectTarget{"macho-arm64", ObjectKind::MachO, MACHO_ARM64, 0, false, 8, true, false},
};

// The relocation of a table's address, a word of the target's size: the
// symbol's address plus an addend, which ELF's RELA sections hold in the
// entry and the other formats in the word itself.
struct AddressRelocation {
  ObjectKind kind;
  std::uint32_t machine;
  std::uint32_t type;
  bool explicit_addend;
};

constexpr std::array ADDRESS_RELOCATIONS{
    AddressRelocation{ObjectKind::Elf, EM_X86_64, 1, true},     // R_X86_64_64
    AddressRelocation{ObjectKind::Elf, EM_386, 1, false},       // R_386_32
    AddressRelocation{ObjectKind::Elf, EM_ARM, 2, false},       // R_ARM_ABS32
    AddressRelocation{ObjectKind::Elf, EM_AARCH64, 257, true},  // R_AARCH64_ABS64
    AddressRelocation{ObjectKind::Elf, EM_S390, 22, true},      // R_390_64
    AddressRelocation{ObjectKind::Elf, EM_RISCV, 2, true},      // R_RISCV_64
    AddressRelocation{ObjectKind::Elf, EM_PPC64, 38, true},     // R_PPC64_ADDR64
    AddressRelocation{ObjectKind::Coff, COFF_AMD64, 1, false},  // IMAGE_REL_AMD64_ADDR64
    AddressRelocation{ObjectKind::Coff, COFF_I386, 6, false},   // IMAGE_REL_I386_DIR32
    AddressRelocation{ObjectKind::Coff, COFF_ARM64, 0xe, false},  // IMAGE_REL_ARM64_ADDR64
    AddressRelocation{ObjectKind::MachO, MACHO_X86_64, 0, false},  // X86_64_RELOC_UNSIGNED
    AddressRelocation{ObjectKind::MachO, MACHO_ARM64, 0, false},   // ARM64_RELOC_UNSIGNED
};

// The relocation of an address for <target>, or none.
constexpr const AddressRelocation* find_address_relocation(const ObjectTarget& target) {
  for (const AddressRelocation& relocation : ADDRESS_RELOCATIONS)
    if (relocation.kind == target.kind && relocation.machine == target.machine) return &relocation;
  return nullptr;
}

// Every target has its relocation of an address.
static_assert([] {
  for (const ObjectTarget& target : TARGETS)
    if (!find_address_relocation(target)) return false;
  return true;
}());

constexpr const AddressRelocation& address_relocation(const ObjectTarget& target) {
  return *find_address_relocation(target);
}

unsigned log2_of(uint64_t align) {
  unsigned bits = 0;
  while ((uint64_t{1} << bits) < align) ++bits;
  return bits;
}

// What a section holds at an offset: a file's bytes, or bytes of the
// writer's own (a size, a final 0).
struct Chunk {
  uint64_t offset = 0;
  const ObjectPiece* piece = nullptr;
  std::string bytes;
};

struct Section {
  // ELF: the section's name; COFF: its name; Mach-O: segment and section.
  std::string name, segment;
  bool writable = false, large = false, note = false;
  uint64_t align = 1, size = 0;
  std::vector<Chunk> chunks;
  // The addresses in it: at an offset of the section, a symbol's (with the
  // label prefix) plus an addend.
  std::vector<ObjectReference> relocations;
  // Where its bytes start in the file, and, for Mach-O, its address; where
  // its relocations do.
  uint64_t offset = 0, address = 0, relocations_offset = 0;
};

struct Symbol {
  std::string name;
  std::size_t section = 0;
  uint64_t offset = 0, size = 0;
  // Else a symbol of another object, which a relocation names.
  bool defined = true;
};

// The numbers of the headers, in the target's byte order.
class Bytes {
 public:
  explicit Bytes(bool big) : big_(big) {}
  std::string text;
  void put(uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) {
      unsigned shift = 8 * (big_ ? size - 1 - i : i);
      text += static_cast<char>((value >> shift) & 0xff);
    }
  }
  void u8(uint64_t value) { put(value, 1); }
  void u16(uint64_t value) { put(value, 2); }
  void u32(uint64_t value) { put(value, 4); }
  void u64(uint64_t value) { put(value, 8); }
  void word(uint64_t value, unsigned word) { put(value, word); }
  // <name> in a field of <size> bytes, padded with 0.
  void name(std::string_view name, std::size_t size) {
    text += name.substr(0, size);
    text.append(size - std::min(size, name.size()), '\0');
  }
  void pad_to(uint64_t offset) {
    if (text.size() < offset) text.append(offset - text.size(), '\0');
  }

 private:
  bool big_;
};

// The sections and symbols of <arrays>, as the assembler places them: the
// array at its alignment and its final 0 after its bytes (each piece's, in
// a set), the size at the alignment of a size_t. <section_of> gives the
// section of an array (false) or of its size (true), made as needed.
template <class SectionOf>
void place(const ObjectTarget& target, const std::vector<ObjectArray>& arrays, std::vector<Section>& sections,
           std::vector<Symbol>& symbols, SectionOf section_of) {
  std::string prefix = target.underscore ? "_" : "";
  for (const ObjectArray& array : arrays) {
    std::size_t at = section_of(array, false);
    Section& data = sections[at];
    data.align = std::max<uint64_t>(data.align, array.align);
    uint64_t start = aligned(data.size, array.align), offset = start;
    if (array.table) {
      std::string bytes = array.bytes;
      for (const ObjectReference& reference : array.references) {
        data.relocations.push_back({start + reference.at, prefix + reference.symbol, reference.addend});
        if (!address_relocation(target).explicit_addend) {
          Bytes addend(target.big_endian);
          addend.word(reference.addend, target.word);
          bytes.replace(reference.at, target.word, addend.text);
        }
      }
      data.chunks.push_back({start, nullptr, std::move(bytes)});
      offset += array.bytes.size();
    }
    for (const ObjectPiece& piece : array.pieces) {
      offset = aligned(offset, array.align);
      data.chunks.push_back({offset, &piece, {}});
      data.chunks.push_back({offset + piece.size, nullptr, std::string(1, '\0')});
      offset += piece.size + 1;
    }
    data.size = offset;
    symbols.push_back({prefix + array.symbol, at, start, offset - start});
    if (!array.size_symbol) continue;
    std::size_t size_at = section_of(array, true);
    Section& size = sections[size_at];
    size.align = std::max<uint64_t>(size.align, target.word);
    uint64_t place = aligned(size.size, target.word);
    Bytes value(target.big_endian);
    value.word(offset - start - 1, target.word);
    size.chunks.push_back({place, nullptr, value.text});
    size.size = place + target.word;
    symbols.push_back({prefix + array.symbol + "_size", size_at, place, target.word});
  }
  // The symbols that relocations name and this object does not define.
  for (const Section& section : sections)
    for (const ObjectReference& reference : section.relocations)
      if (std::none_of(symbols.begin(), symbols.end(), [&](const Symbol& s) { return s.name == reference.symbol; }))
        symbols.push_back({reference.symbol, 0, 0, 0, false});
}

// Each symbol's index in the object's table, from <first>, by name.
std::vector<std::pair<std::string, uint64_t>> symbol_indices(const std::vector<Symbol>& symbols, uint64_t first) {
  std::vector<std::pair<std::string, uint64_t>> indices;
  for (std::size_t i = 0; i < symbols.size(); ++i) indices.emplace_back(symbols[i].name, first + i);
  std::sort(indices.begin(), indices.end());
  return indices;
}

uint64_t index_of(const std::vector<std::pair<std::string, uint64_t>>& indices, const std::string& name) {
  auto found = std::lower_bound(indices.begin(), indices.end(), std::pair<std::string, uint64_t>(name, 0));
  return found->second;
}

// The section named <name> (and <segment>), made where there is none yet.
std::size_t section_named(std::vector<Section>& sections, const std::string& name, const std::string& segment,
                          bool writable, uint64_t align = 1) {
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i].name == name && sections[i].segment == segment) return i;
  Section section;
  section.name = name;
  section.segment = segment;
  section.writable = writable;
  section.align = align;
  sections.push_back(section);
  return sections.size() - 1;
}

// A file whose bytes go into the object: opened without waiting, so that a
// name that became a FIFO since it was looked at is refused, and read by the
// system's own calls where they are POSIX's, a few for each small file of a
// set; else through the C library. <why> is not empty where it cannot be.
class Input {
 public:
  explicit Input(const std::string& path) {
#ifdef _WIN32
    std::string stamp;
    file_ = open_file(path, stamp, size, why);
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
#else
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info;
    if (descriptor_ < 0 || fstat(descriptor_, &info) != 0) {
      why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
      why = "not a regular file";
    } else {
      size = static_cast<uint64_t>(info.st_size);
    }
#endif
  }
  ~Input() {
#ifdef _WIN32
    if (file_) std::fclose(file_);
#else
    if (descriptor_ >= 0) ::close(descriptor_);
#endif
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Up to <count> bytes: how many, 0 at the end, or -1 with errno.
  std::ptrdiff_t read(char* into, std::size_t count) {
#ifdef _WIN32
    std::size_t got = std::fread(into, 1, count, file_);
    return got == 0 && std::ferror(file_) ? -1 : static_cast<std::ptrdiff_t>(got);
#else
    for (;;) {
      ssize_t got = ::read(descriptor_, into, count);
      if (got >= 0 || errno != EINTR) return got;
    }
#endif
  }

  uint64_t size = 0;
  std::string why;

 private:
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

// The object being written: at <path>.tmp until it is complete.
class Output {
 public:
  Output(std::string path) : path_(std::move(path)), temporary_(path_ + ".tmp") {
    file_ = open_for_writing(temporary_);
    if (!file_) fail("cannot write " + shown(temporary_) + ": " + std::strerror(errno));
    // A set's small files and their final 0s are gathered into few writes;
    // a block of a large file goes past the buffer, straight to the file.
    std::setvbuf(file_, nullptr, _IOFBF, std::size_t{1} << 16);
  }
  ~Output() {
    if (file_) std::fclose(file_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Nothing of the object stays, nor the one it was to replace, so that no
  // build takes it as current.
  [[noreturn]] void abandon(const std::string& message) {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    fs::remove(path_of(temporary_), ignored);
    fs::remove(path_of(path_), ignored);
    fail(message);
  }

  void write(const char* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size)
      abandon("cannot write " + shown(temporary_) + ": " + std::strerror(errno));
    written_ += size;
  }
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
  void zeros_to(uint64_t offset) {
    static const char zeros[4096] = {};
    while (written_ < offset) write(zeros, static_cast<std::size_t>(std::min<uint64_t>(sizeof zeros, offset - written_)));
  }

  // The file's bytes, which must be <piece>'s size, through one buffer: of
  // 4 MiB, and at the start of a page, as the system's cache of the file
  // is, which copies a large file faster than the kernel's own copy from
  // file to file does into an object, whose bytes start past its headers.
  // One a thread: a set's parts are written side by side.
  void stream(const ObjectPiece& piece) {
    constexpr std::size_t BUFFER = std::size_t{4} << 20;
    struct Aligned {
      void operator()(char* p) const { ::operator delete[](p, std::align_val_t{4096}); }
    };
    thread_local std::unique_ptr<char[], Aligned> block(new (std::align_val_t{4096}) char[BUFFER]);
    std::span<char> buffer(block.get(), BUFFER);
    Input in(piece.path);
    if (!in.why.empty()) abandon("cannot read " + shown(piece.path) + ": " + in.why);
    // Each read asks for a byte past the size, so that a file that grew is
    // seen as it is read; one that has fewer bytes reads none at its end.
    uint64_t left = piece.size;
    bool changed = in.size != piece.size;
    while (!changed) {
      std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), left + 1));
      std::ptrdiff_t got = in.read(buffer.data(), want);
      if (got < 0) abandon("cannot read " + shown(piece.path) + ": " + std::strerror(errno));
      if (got == 0) break;
      if (static_cast<uint64_t>(got) > left) {
        changed = true;
        break;
      }
      write(buffer.data(), static_cast<std::size_t>(got));
      left -= static_cast<uint64_t>(got);
      if (left == 0 && static_cast<std::size_t>(got) < want) break;
    }
    if (changed || left > 0)
      abandon(shown(piece.path) + " changed while it was read: it was " + std::to_string(piece.size) +
              " bytes, and is no longer");
  }

  // The object complete: it takes the old one's place only where it
  // differs.
  bool finish() {
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) abandon("cannot write " + shown(temporary_) + ": " + std::strerror(errno));
    if (same_bytes(path_, temporary_)) {
      std::error_code ignored;
      fs::remove(path_of(temporary_), ignored);
      return false;
    }
    std::error_code error;
    fs::rename(path_of(temporary_), path_of(path_), error);
    if (error) abandon("cannot write " + shown(path_) + ": " + error.message());
    return true;
  }

 private:
  std::string path_, temporary_;
  std::FILE* file_ = nullptr;
  uint64_t written_ = 0;
};

// The bytes of each section at the offset that the headers gave it.
void write_sections(Output& out, const std::vector<Section>& sections) {
  for (const Section& section : sections) {
    for (const Chunk& chunk : section.chunks) {
      out.zeros_to(section.offset + chunk.offset);
      if (chunk.piece) out.stream(*chunk.piece);
      else out.write(chunk.bytes);
    }
    out.zeros_to(section.offset + section.size);
  }
}

// The names of a string table: each once, after a first 0.
struct Strings {
  std::string text = std::string(1, '\0');
  uint64_t add(const std::string& name) {
    uint64_t at = text.size();
    text += name;
    text += '\0';
    return at;
  }
};

[[noreturn]] void too_big(Output& out, const ObjectTarget& target, const std::string& path, std::string_view limit) {
  out.abandon("the object " + shown(path) + " would be past " + std::string(limit) + ", which " +
              std::string(target.name) + " objects cannot hold: embed fewer bytes in it");
}

// ELF: a section for each array and each size, as -fdata-sections gives,
// hidden global objects of their sizes, and the note of a stack that is not
// executable. The headers first, the bytes, then the tables.
bool write_elf(const ObjectTarget& t, const std::vector<ObjectArray>& arrays, const std::string& path) {
  constexpr uint64_t SHF_WRITE = 1, SHF_ALLOC = 2, SHF_X86_64_LARGE = 0x10000000;
  std::vector<Section> sections;
  std::vector<Symbol> symbols;
  place(t, arrays, sections, symbols, [&](const ObjectArray& array, bool size) {
    bool large = !size && array.large && t.large_sections;
    // A table of addresses is read-only once the loader has relocated it,
    // as C's is: .data.rel.ro, which a position-independent program and a
    // shared library may hold.
    bool addresses = array.table && !array.references.empty();
    std::string kind = size ? ".rodata." : large ? (array.is_const ? ".lrodata." : ".ldata.")
                                         : addresses ? ".data.rel.ro."
                                                     : (array.is_const || array.table ? ".rodata." : ".data.");
    std::size_t at = section_named(sections, kind + array.symbol + (size ? "_size" : ""), "",
                                   addresses || (!size && !array.is_const && !array.table));
    sections[at].large = large;
    return at;
  });
  // The s390 assembler pads each section to its alignment.
  if (t.machine == EM_S390)
    for (Section& section : sections) section.size = aligned(section.size, section.align);
  Section note;
  note.name = ".note.GNU-stack";
  note.note = true;
  sections.push_back(note);

  bool is64 = t.word == 8;
  uint64_t header_size = is64 ? 64 : 52, section_header = is64 ? 64 : 40, symbol_size = is64 ? 24 : 16;
  uint64_t offset = header_size;
  for (Section& section : sections) {
    offset = aligned(offset, section.align);
    section.offset = offset;
    offset += section.size;
  }
  Strings names, section_names;
  Bytes symtab(t.big_endian);
  symtab.text.append(symbol_size, '\0');
  for (const Symbol& symbol : symbols) {
    // Another object's symbol is named as C's hidden declaration names it.
    constexpr unsigned GLOBAL_OBJECT = 0x11, GLOBAL_NOTYPE = 0x10, HIDDEN = 2;
    uint64_t name = names.add(symbol.name), index = symbol.defined ? symbol.section + 1 : 0;
    unsigned info = symbol.defined ? GLOBAL_OBJECT : GLOBAL_NOTYPE;
    if (is64) {
      symtab.u32(name);
      symtab.u8(info);
      symtab.u8(HIDDEN);
      symtab.u16(index);
      symtab.u64(symbol.offset);
      symtab.u64(symbol.size);
    } else {
      symtab.u32(name);
      symtab.u32(symbol.offset);
      symtab.u32(symbol.size);
      symtab.u8(info);
      symtab.u8(HIDDEN);
      symtab.u16(index);
    }
  }
  // The relocations of each section that has addresses: RELA where the
  // machine's ABI has the addend in the entry, else REL and the addend in
  // the word.
  const AddressRelocation& relocation = address_relocation(t);
  std::vector<std::pair<std::size_t, std::string>> relocated;
  auto indices = symbol_indices(symbols, 1);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].relocations.empty()) continue;
    Bytes entries(t.big_endian);
    for (const ObjectReference& reference : sections[i].relocations) {
      uint64_t symbol = index_of(indices, reference.symbol);
      entries.word(reference.at, t.word);
      entries.word(is64 ? symbol << 32 | relocation.type : symbol << 8 | relocation.type, t.word);
      if (relocation.explicit_addend) entries.word(reference.addend, t.word);
    }
    relocated.emplace_back(i, std::move(entries.text));
  }
  uint64_t relocations_offset = aligned(offset, t.word);
  offset = relocations_offset;
  for (auto& [section, entries] : relocated) {
    sections[section].relocations_offset = offset;
    offset += entries.size();
  }
  uint64_t symtab_offset = aligned(offset, t.word);
  uint64_t strtab_offset = symtab_offset + symtab.text.size();
  std::vector<uint64_t> section_name;
  for (const Section& section : sections) section_name.push_back(section_names.add(section.name));
  std::vector<uint64_t> relocations_name;
  for (auto& [section, entries] : relocated)
    relocations_name.push_back(section_names.add((relocation.explicit_addend ? ".rela" : ".rel") + sections[section].name));
  uint64_t symtab_name = section_names.add(".symtab"), strtab_name = section_names.add(".strtab"),
           shstrtab_name = section_names.add(".shstrtab");
  uint64_t shstrtab_offset = strtab_offset + names.text.size();
  uint64_t headers_offset = aligned(shstrtab_offset + section_names.text.size(), t.word);
  uint64_t symtab_index = sections.size() + relocated.size() + 1;
  uint64_t count = symtab_index + 3;
  uint64_t end = headers_offset + count * section_header;

  Output out(path);
  if (!is64 && end > 0xffffffffu) too_big(out, t, path, "4 GiB");
  Bytes header(t.big_endian);
  header.text = std::string("\x7f" "ELF", 4);
  header.u8(is64 ? 2 : 1);
  header.u8(t.big_endian ? 2 : 1);
  header.u8(1);  // the version
  header.pad_to(16);
  header.u16(1);  // relocatable
  header.u16(t.machine);
  header.u32(1);
  header.word(0, t.word);  // no entry
  header.word(0, t.word);  // no program headers
  header.word(headers_offset, t.word);
  header.u32(t.flags);
  header.u16(header_size);
  header.u16(0);
  header.u16(0);
  header.u16(section_header);
  header.u16(count);
  header.u16(count - 1);  // .shstrtab, the last
  out.write(header.text);
  write_sections(out, sections);
  out.zeros_to(relocations_offset);
  for (auto& [section, entries] : relocated) out.write(entries);
  out.zeros_to(symtab_offset);
  out.write(symtab.text);
  out.write(names.text);
  out.write(section_names.text);
  out.zeros_to(headers_offset);

  Bytes headers(t.big_endian);
  auto section_entry = [&](uint64_t name, uint64_t type, uint64_t flags, uint64_t at, uint64_t size, uint64_t link,
                           uint64_t info, uint64_t align, uint64_t entry_size) {
    headers.u32(name);
    headers.u32(type);
    headers.word(flags, t.word);
    headers.word(0, t.word);
    headers.word(at, t.word);
    headers.word(size, t.word);
    headers.u32(link);
    headers.u32(info);
    headers.word(align, t.word);
    headers.word(entry_size, t.word);
  };
  constexpr uint64_t PROGBITS = 1, SYMTAB = 2, STRTAB = 3, RELA = 4, REL = 9, SHF_INFO_LINK = 0x40;
  section_entry(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    uint64_t flags = s.note ? 0 : SHF_ALLOC | (s.writable ? SHF_WRITE : 0) | (s.large ? SHF_X86_64_LARGE : 0);
    section_entry(section_name[i], PROGBITS, flags, s.offset, s.size, 0, 0, s.align, 0);
  }
  // Each section's relocations: of the symbols of .symtab, for the section
  // that <info> names.
  for (std::size_t r = 0; r < relocated.size(); ++r) {
    const auto& [section, entries] = relocated[r];
    uint64_t entry_size = (relocation.explicit_addend ? 3 : 2) * t.word;
    section_entry(relocations_name[r], relocation.explicit_addend ? RELA : REL, SHF_INFO_LINK,
                  sections[section].relocations_offset, entries.size(), symtab_index, section + 1, t.word, entry_size);
  }
  // .symtab: its names in .strtab, the section after it; its first global
  // after the null symbol.
  section_entry(symtab_name, SYMTAB, 0, symtab_offset, symtab.text.size(), symtab_index + 1, 1, t.word,
                symbol_size);
  section_entry(strtab_name, STRTAB, 0, strtab_offset, names.text.size(), 0, 0, 1, 0);
  section_entry(shstrtab_name, STRTAB, 0, shstrtab_offset, section_names.text.size(), 0, 0, 1, 0);
  out.write(headers.text);
  return out.finish();
}

// COFF: .rdata and .data, the names external (a program's data is its own
// unless exported). The headers, the symbols and their names, then the bytes.
bool write_coff(const ObjectTarget& t, const std::vector<ObjectArray>& arrays, const std::string& path) {
  std::vector<Section> sections;
  std::vector<Symbol> symbols;
  place(t, arrays, sections, symbols, [&](const ObjectArray& array, bool size) {
    // The assembler's own .data is aligned to 4 as it starts.
    if (!size && !array.is_const && !array.table) return section_named(sections, ".data", "", true, 4);
    return section_named(sections, ".rdata", "", false);
  });
  Strings long_names;
  long_names.text.clear();
  Bytes table(false);
  for (const Symbol& symbol : symbols) {
    if (symbol.name.size() <= 8) {
      table.name(symbol.name, 8);
    } else {
      table.u32(0);
      table.u32(4 + long_names.add(symbol.name));
    }
    table.u32(symbol.offset);
    table.u16(symbol.defined ? symbol.section + 1 : 0);
    table.u16(0);  // no type
    table.u8(2);   // external
    table.u8(0);
  }
  // 32-bit x86: the object says that it is safe for a table of exception
  // handlers (it has none), which MSVC's /SAFESEH asks of every object.
  uint64_t count = symbols.size();
  if (t.machine == COFF_I386) {
    table.name("@feat.00", 8);
    table.u32(1);
    table.u16(0xffff);  // absolute
    table.u16(0);
    table.u8(3);  // static
    table.u8(0);
    ++count;
  }
  Bytes strings(false);
  strings.u32(4 + long_names.text.size());
  strings.text += long_names.text;
  uint64_t symbols_offset = 20 + 40 * sections.size();
  uint64_t offset = symbols_offset + table.text.size() + strings.text.size();
  for (Section& section : sections) {
    offset = aligned(offset, 4);
    section.offset = offset;
    offset += section.size;
  }
  // The relocations after the bytes. Past 65535 of a section, the count is
  // in a first entry of its own, and the section says so.
  constexpr uint64_t MANY_RELOCATIONS = 0x01000000;
  const AddressRelocation& relocation = address_relocation(t);
  auto indices = symbol_indices(symbols, 0);
  std::vector<std::string> relocations(sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    Bytes entries(false);
    std::size_t count = sections[i].relocations.size();
    if (count >= 0xffff) {
      entries.u32(count + 1);
      entries.u32(0);
      entries.u16(0);
    }
    for (const ObjectReference& reference : sections[i].relocations) {
      entries.u32(reference.at);
      entries.u32(index_of(indices, reference.symbol));
      entries.u16(relocation.type);
    }
    offset = aligned(offset, 4);
    sections[i].relocations_offset = entries.text.empty() ? 0 : offset;
    offset += entries.text.size();
    relocations[i] = std::move(entries.text);
  }

  Output out(path);
  for (const Section& section : sections)
    if (section.size > 0xffffffffu || section.offset + section.size > 0xffffffffu) too_big(out, t, path, "4 GiB");
  Bytes header(false);
  header.u16(t.machine);
  header.u16(sections.size());
  header.u32(0);  // no time stamp
  header.u32(symbols_offset);
  header.u32(count);
  header.u16(0);
  header.u16(0);
  constexpr uint64_t INITIALIZED = 0x40, READ = 0x40000000, WRITE = 0x80000000;
  for (const Section& section : sections) {
    header.name(section.name, 8);
    header.u32(0);
    header.u32(0);
    header.u32(section.size);
    header.u32(section.offset);
    header.u32(section.relocations_offset);
    header.u32(0);
    std::size_t relocated = section.relocations.size();
    header.u16(std::min<std::size_t>(relocated, 0xffff));
    header.u16(0);
    header.u32(INITIALIZED | READ | (section.writable ? WRITE : 0) | (uint64_t{log2_of(section.align) + 1} << 20) |
               (relocated >= 0xffff ? MANY_RELOCATIONS : 0));
  }
  out.write(header.text);
  out.write(table.text);
  out.write(strings.text);
  write_sections(out, sections);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (relocations[i].empty()) continue;
    out.zeros_to(sections[i].relocations_offset);
    out.write(relocations[i]);
  }
  return out.finish();
}

// Mach-O: __TEXT,__const and __DATA,__data, the names private extern. The
// symbols come before the bytes, whose offsets a 32-bit field holds.
bool write_macho(const ObjectTarget& t, const std::vector<ObjectArray>& arrays, const std::string& path) {
  std::vector<Section> sections;
  std::vector<Symbol> symbols;
  place(t, arrays, sections, symbols, [&](const ObjectArray& array, bool size) {
    // A table of addresses is __DATA,__const, which the loader relocates.
    if (array.table && !array.references.empty()) return section_named(sections, "__const", "__DATA", false);
    if (!size && !array.is_const && !array.table) return section_named(sections, "__data", "__DATA", true);
    return section_named(sections, "__const", "__TEXT", false);
  });
  // Those defined here, then those of other objects, each by name.
  std::sort(symbols.begin(), symbols.end(),
            [](const Symbol& a, const Symbol& b) { return std::pair(!a.defined, a.name) < std::pair(!b.defined, b.name); });
  auto defined = static_cast<uint64_t>(std::count_if(symbols.begin(), symbols.end(), [](const Symbol& s) { return s.defined; }));
  uint64_t address = 0, align = 1;
  for (Section& section : sections) {
    address = aligned(address, section.align);
    section.address = address;
    address += section.size;
    align = std::max(align, section.align);
  }
  constexpr uint64_t SEGMENT = 0x19, SYMTAB = 2, DYSYMTAB = 0xb;
  uint64_t segment_size = 72 + 80 * sections.size();
  uint64_t commands = segment_size + 24 + 80;
  uint64_t symbols_offset = aligned(32 + commands, 8);
  Strings names;
  Bytes table(false);
  for (const Symbol& symbol : symbols) {
    constexpr unsigned PRIVATE_EXTERN_SECTION = 0x1f, EXTERNAL_UNDEFINED = 0x01;
    table.u32(names.add(symbol.name));
    table.u8(symbol.defined ? PRIVATE_EXTERN_SECTION : EXTERNAL_UNDEFINED);
    table.u8(symbol.defined ? symbol.section + 1 : 0);
    table.u16(0);
    table.u64(symbol.defined ? sections[symbol.section].address + symbol.offset : 0);
  }
  names.text.resize(aligned(names.text.size(), 8), '\0');
  uint64_t strings_offset = symbols_offset + table.text.size();
  uint64_t data_offset = aligned(strings_offset + names.text.size(), align);
  for (Section& section : sections) section.offset = data_offset + section.address;
  // The relocations after the bytes: each of an address of 8 bytes, of a
  // symbol of the table, its addend in the word.
  const AddressRelocation& relocation = address_relocation(t);
  auto indices = symbol_indices(symbols, 0);
  uint64_t relocations_at = aligned(data_offset + address, 8);
  std::string relocations;
  for (Section& section : sections) {
    section.relocations_offset = section.relocations.empty() ? 0 : relocations_at + relocations.size();
    Bytes entries(false);
    for (const ObjectReference& reference : section.relocations) {
      constexpr uint32_t EIGHT_BYTES = 3u << 25, EXTERN = 1u << 27;
      entries.u32(reference.at);
      entries.u32(index_of(indices, reference.symbol) | EIGHT_BYTES | EXTERN | relocation.type << 28);
    }
    relocations += entries.text;
  }

  Output out(path);
  for (const Section& section : sections)
    if (section.offset > 0xffffffffu) too_big(out, t, path, "4 GiB before its last section");
  Bytes header(false);
  header.u32(0xfeedfacf);
  header.u32(t.machine);
  header.u32(t.flags);
  header.u32(1);  // an object
  header.u32(3);
  header.u32(commands);
  header.u32(0);
  header.u32(0);
  header.u32(SEGMENT);
  header.u32(segment_size);
  header.name("", 16);
  header.u64(0);
  header.u64(address);
  header.u64(data_offset);
  header.u64(address);
  header.u32(7);
  header.u32(7);
  header.u32(sections.size());
  header.u32(0);
  for (const Section& section : sections) {
    header.name(section.name, 16);
    header.name(section.segment, 16);
    header.u64(section.address);
    header.u64(section.size);
    header.u32(section.offset);
    header.u32(log2_of(section.align));
    header.u32(section.relocations_offset);
    header.u32(section.relocations.size());
    header.text.append(16, '\0');  // a regular section
  }
  header.u32(SYMTAB);
  header.u32(24);
  header.u32(symbols_offset);
  header.u32(symbols.size());
  header.u32(strings_offset);
  header.u32(names.text.size());
  header.u32(DYSYMTAB);
  header.u32(80);
  header.u32(0);
  header.u32(0);  // no local symbols
  header.u32(0);
  header.u32(defined);  // those defined here
  header.u32(defined);
  header.u32(symbols.size() - defined);  // those of other objects
  header.text.append(48, '\0');
  header.pad_to(symbols_offset);
  header.text += table.text;
  header.text += names.text;
  out.write(header.text);
  write_sections(out, sections);
  if (!relocations.empty()) {
    out.zeros_to(relocations_at);
    out.write(relocations);
  }
  return out.finish();
}

uint64_t read_number(std::string_view bytes, std::size_t at, unsigned size, bool big) {
  uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(bytes[at + (big ? i : size - 1 - i)]);
    value = value << 8 | byte;
  }
  return value;
}

}  // namespace

const ObjectTarget* find_object_target(std::string_view name) {
  for (const ObjectTarget& target : TARGETS)
    if (target.name == name) return &target;
  return nullptr;
}

std::string object_target_names() {
  std::string names;
  for (const ObjectTarget& target : TARGETS) names += (names.empty() ? "" : ", ") + std::string(target.name);
  return names;
}

bool write_object(const ObjectTarget& target, const std::vector<ObjectArray>& arrays, const std::string& path) {
  switch (target.kind) {
    case ObjectKind::Elf: return write_elf(target, arrays, path);
    case ObjectKind::Coff: return write_coff(target, arrays, path);
    case ObjectKind::MachO: return write_macho(target, arrays, path);
  }
  return false;
}

const ObjectTarget* target_of_object(std::string_view bytes, std::string& what) {
  auto matching = [&](ObjectKind kind, std::uint32_t machine, auto&& also) -> const ObjectTarget* {
    for (const ObjectTarget& target : TARGETS)
      if (target.kind == kind && target.machine == machine && also(target)) return &target;
    return nullptr;
  };
  if (bytes.size() >= 52 && bytes.substr(0, 4) == "\x7f" "ELF") {
    unsigned word = bytes[4] == 2 ? 8 : 4;
    bool big = bytes[5] == 2;
    if (bytes.size() < (word == 8 ? 64u : 52u)) return what = "a short ELF file", nullptr;
    auto machine = static_cast<std::uint32_t>(read_number(bytes, 18, 2, big));
    auto flags = static_cast<std::uint32_t>(read_number(bytes, word == 8 ? 48 : 36, 4, big));
    what = "an ELF" + std::to_string(word * 8) + (big ? " big-endian" : " little-endian") + " object of machine " +
           std::to_string(machine) + " with flags " + std::to_string(flags);
    return matching(ObjectKind::Elf, machine, [&](const ObjectTarget& t) {
      if (t.word != word || t.big_endian != big) return false;
      // ARM: EABI 5, of either calling convention; RISC-V: the
      // double-float calling convention (the other bits are merged by the
      // linker); 64-bit PowerPC: version 2 of its ABI, or none said.
      if (machine == EM_ARM) return (flags & 0xff000000u) == ARM_EABI5;
      if (machine == EM_RISCV) return (flags & 0x6u) == 0x4u;
      if (machine == EM_PPC64) return (flags & 3u) != 1u;
      return true;
    });
  }
  if (bytes.size() >= 32 && read_number(bytes, 0, 4, false) == 0xfeedfacf) {
    auto cpu = static_cast<std::uint32_t>(read_number(bytes, 4, 4, false));
    what = "a 64-bit Mach-O object of cputype " + std::to_string(cpu);
    return matching(ObjectKind::MachO, cpu, [](const ObjectTarget&) { return true; });
  }
  if (bytes.size() >= 20) {
    auto machine = static_cast<std::uint32_t>(read_number(bytes, 0, 2, false));
    what = "a COFF object of machine " + std::to_string(machine);
    if (const ObjectTarget* target = matching(ObjectKind::Coff, machine, [](const ObjectTarget&) { return true; }))
      return target;
  }
  what = "no object that the writer knows (an intermediate form of link-time optimisation?)";
  return nullptr;
}
