#include "object_format.h"

#include <array>
#include <cstring>

namespace {

// Past 2 GiB an array pushes what follows it out of reach of the 32-bit
// offsets of the small code model (the C runtime's own code has them): on
// x86-64 it goes to the large data sections, which the linker places after
// everything else.
constexpr std::uint64_t LARGE_DATA = std::uint64_t{1} << 31;

// The template: one assembler directive a line (arm64 Mach-O reads a ; as a
// comment), each under the object format and the options it stands for. An
// assembler source picks its lines with the options it was asked for; the
// installed header keeps them all, under #if lines of the user's macros.
enum class Format : unsigned char { Any, Elf, ElfSmall, ElfLarge, NotElf, MachO, Coff };
enum class Option : unsigned char { Any, Const, Writable, Aligned, SizeSymbol };
// An assembler source is a file of its own; the header's is a top-level asm
// among the compiler's output, whose sections it must leave as it found them,
// and which the compiler gives the note of a stack that is not executable.
enum class Where : unsigned char { Both, Source, Header };
enum class Part : unsigned char { Begin, Bytes, Terminator, End };

// In the text: @A the array's symbol, @S its size symbol, @N the array's name
// as C writes it, @L the alignment, @Z the size of size_t, @T the directive
// of a size_t, @P the directive that enters a section, @I the file's path as
// the assembler's string.
struct Line {
  Part part;
  Format format;
  Option option;
  Where where;
  std::string_view text;
};

constexpr Part B = Part::Begin, E = Part::End;
constexpr Format ANY = Format::Any, ELF = Format::Elf, MACHO = Format::MachO, COFF = Format::Coff;
constexpr Option ALWAYS = Option::Any, CONST = Option::Const, WRITABLE = Option::Writable,
                 SIZE = Option::SizeSymbol;
constexpr Where BOTH = Where::Both;

// ELF: a section for each array, as -fdata-sections gives, hidden, as the
// objects of the text are, with the type and size that a debugger and the
// dynamic linker expect. Mach-O: hidden too. COFF has no visibility: a
// program's data is its own unless exported. 9 ends the bytes and their 0,
// which the size symbol counts back from.
constexpr std::array TEMPLATE{
    Line{B, Format::ElfSmall, CONST, BOTH, "@P .rodata.@N,\"a\",%progbits"},
    Line{B, Format::ElfSmall, WRITABLE, BOTH, "@P .data.@N,\"aw\",%progbits"},
    Line{B, Format::ElfLarge, CONST, BOTH, "@P .lrodata.@N,\"al\",%progbits"},
    Line{B, Format::ElfLarge, WRITABLE, BOTH, "@P .ldata.@N,\"awl\",%progbits"},
    Line{B, ELF, ALWAYS, BOTH, ".globl @A"},
    Line{B, ELF, ALWAYS, BOTH, ".hidden @A"},
    Line{B, ELF, ALWAYS, BOTH, ".type @A,%object"},
    Line{B, MACHO, CONST, BOTH, ".section __TEXT,__const"},
    Line{B, MACHO, WRITABLE, BOTH, ".section __DATA,__data"},
    Line{B, MACHO, ALWAYS, BOTH, ".globl @A"},
    Line{B, MACHO, ALWAYS, BOTH, ".private_extern @A"},
    Line{B, COFF, CONST, BOTH, ".section .rdata,\"dr\""},
    Line{B, COFF, WRITABLE, BOTH, ".data"},
    Line{B, COFF, ALWAYS, BOTH, ".globl @A"},
    Line{B, ANY, Option::Aligned, BOTH, ".balign @L"},
    Line{B, ANY, ALWAYS, BOTH, "@A:"},
    Line{Part::Bytes, ANY, ALWAYS, BOTH, ".incbin \"@I\""},
    Line{Part::Terminator, ANY, ALWAYS, BOTH, ".byte 0"},
    Line{E, ANY, ALWAYS, BOTH, "9:"},
    Line{E, ELF, ALWAYS, BOTH, ".size @A, . - @A"},
    Line{E, ELF, ALWAYS, Where::Header, ".popsection"},
    Line{E, Format::NotElf, ALWAYS, Where::Header, ".text"},
    Line{E, ELF, SIZE, BOTH, "@P .rodata.@N_size,\"a\",%progbits"},
    Line{E, ELF, SIZE, BOTH, ".globl @S"},
    Line{E, ELF, SIZE, BOTH, ".hidden @S"},
    Line{E, ELF, SIZE, BOTH, ".type @S,%object"},
    Line{E, MACHO, SIZE, BOTH, ".section __TEXT,__const"},
    Line{E, MACHO, SIZE, BOTH, ".globl @S"},
    Line{E, MACHO, SIZE, BOTH, ".private_extern @S"},
    Line{E, COFF, SIZE, BOTH, ".section .rdata,\"dr\""},
    Line{E, COFF, SIZE, BOTH, ".globl @S"},
    Line{E, ANY, SIZE, BOTH, ".balign @Z"},
    Line{E, ANY, SIZE, BOTH, "@S:"},
    Line{E, ANY, SIZE, BOTH, "@T 9b - @A - 1"},
    Line{E, ELF, SIZE, BOTH, ".size @S, @Z"},
    Line{E, ELF, SIZE, Where::Header, ".popsection"},
    Line{E, Format::NotElf, SIZE, Where::Header, ".text"},
    // The note of a stack that is not executable, which an assembler source
    // does not get by itself.
    Line{E, ELF, ALWAYS, Where::Source, ".section .note.GNU-stack,\"\",%progbits"},
};

constexpr std::string_view ELF_X86_64 = "defined(__x86_64__) && !defined(__ILP32__)";

// The preprocessor's test of a format; empty for every format. `large`: the
// array needs the large data sections where x86-64 has them.
std::string format_test(Format format, bool large) {
  switch (format) {
    case Format::Any: return "";
    case Format::Elf: return "defined(__ELF__)";
    case Format::ElfSmall:
      return large ? "defined(__ELF__) && !(" + std::string(ELF_X86_64) + ")" : "defined(__ELF__)";
    case Format::ElfLarge: return "defined(__ELF__) && " + std::string(ELF_X86_64);
    case Format::NotElf: return "!defined(__ELF__)";
    case Format::MachO: return "defined(__APPLE__) && defined(__MACH__)";
    case Format::Coff: return "defined(_WIN32) || defined(__CYGWIN__)";
  }
  return "";
}

// Writes `lines` a group at a time, each group of lines under the same test
// inside #if and #endif.
class Grouped {
 public:
  explicit Grouped(std::string& out) : out_(out) {}
  ~Grouped() { close(); }
  Grouped(const Grouped&) = delete;
  Grouped& operator=(const Grouped&) = delete;

  void add(const std::string& test, const std::string& line) {
    if (test != open_) {
      close();
      if (!test.empty()) out_ += "#if " + test + "\n";
      open_ = test;
    }
    out_ += line;
  }
  void close() {
    if (!open_.empty()) out_ += "#endif\n";
    open_.clear();
  }

 private:
  std::string& out_;
  std::string open_;
};

// `text` with each @ replaced by replace(letter).
template <class Replace>
std::string expand(std::string_view text, Replace replace) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@' && i + 1 < text.size()) {
      out += replace(text[++i]);
    } else {
      out += text[i];
    }
  }
  return out;
}

bool stands_in_source(const Line& line, const AssembledArray& a) {
  if (line.where == Where::Header) return false;
  if (line.format == Format::ElfLarge && a.size < LARGE_DATA) return false;
  switch (line.option) {
    case Option::Any: return true;
    case Option::Const: return a.is_const;
    case Option::Writable: return !a.is_const;
    case Option::Aligned: return a.align > 1;
    case Option::SizeSymbol: return a.size_symbol;
  }
  return true;
}

// The lines of `part` as an assembler source's, for `a`.
std::string source_lines(Part part, const AssembledArray& a, std::string_view path = {}) {
  std::string out;
  {
    Grouped grouped(out);
    for (const Line& line : TEMPLATE) {
      if (line.part != part || !stands_in_source(line, a)) continue;
      grouped.add(format_test(line.format, a.size >= LARGE_DATA), expand(line.text, [&](char c) -> std::string {
                    switch (c) {
                      case 'A': return "ARRAY_";
                      case 'S': return "SIZE_";
                      case 'N': return std::string(a.symbol);
                      case 'L': return std::to_string(a.align);
                      case 'Z': return "__SIZEOF_SIZE_T__";
                      case 'T': return "SIZE_T_";
                      case 'P': return ".section";
                      case 'I': return assembler_string(path);
                    }
                    return std::string(1, c);
                  }) + "\n");
    }
  }
  return out;
}

}  // namespace

bool needs_large_data(std::uint64_t size) { return size >= LARGE_DATA; }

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
  out += "#if !defined(__ELF__) && !(" + format_test(Format::MachO, false) + ") && !(" +
         format_test(Format::Coff, false) + ")\n#error \"" + writer +
         ": an assembler source knows ELF, COFF and Mach-O objects only\"\n#endif\n";
  return out + source_lines(Part::Begin, a);
}

std::string array_incbin(std::string_view path) { return source_lines(Part::Bytes, {}, path); }

std::string array_end(const AssembledArray& a) { return source_lines(Part::End, a); }

std::string incbin_header() {
  // Each line as C string pieces, the names from the installed header's
  // macros (see dolvenix_embed.h), and its options as the user's #if lines.
  std::string asm_lines;
  {
    Grouped grouped(asm_lines);
    for (const Line& line : TEMPLATE) {
      if (line.where == Where::Source || line.format == Format::ElfLarge) continue;
      std::string test = format_test(line.format, false);
      std::string option;
      switch (line.option) {
        case Option::Const: option = "defined(DOLVENIX_EMBED_CONST)"; break;
        case Option::Writable: option = "!defined(DOLVENIX_EMBED_CONST)"; break;
        case Option::Aligned: option = "defined(DOLVENIX_EMBED_ALIGN)"; break;
        case Option::Any:
        case Option::SizeSymbol: break;  // the header declares NAME_size always
      }
      if (!option.empty()) test = test.empty() ? option : "(" + test + ") && " + option;
      std::string pieces = "\"";
      for (std::size_t i = 0; i < line.text.size(); ++i) {
        char c = line.text[i];
        std::string_view macro;
        if (c == '@' && i + 1 < line.text.size()) {
          switch (line.text[++i]) {
            case 'A': macro = "DOLVENIX_EMBED_ARRAY_SYMBOL_"; break;
            case 'S': macro = "DOLVENIX_EMBED_SIZE_SYMBOL_"; break;
            case 'N': macro = "DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_NAME)"; break;
            case 'L': macro = "DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_ALIGN)"; break;
            case 'Z': macro = "DOLVENIX_EMBED_STRING_(__SIZEOF_SIZE_T__)"; break;
            case 'T': macro = "DOLVENIX_EMBED_SIZE_T_"; break;
            case 'I': macro = "DOLVENIX_EMBED_INCBIN"; break;
            case 'P': pieces += ".pushsection"; continue;
          }
          pieces += "\" " + std::string(macro) + " \"";
        } else {
          if (c == '"' || c == '\\') pieces += '\\';
          pieces += c;
        }
      }
      if (pieces.starts_with("\"\" ")) pieces.erase(0, 3);
      grouped.add(test, "  " + pieces + "\\n\"\n");
    }
  }
  // The rule of the file's string, in C's escapes, from the escape itself.
  auto in_c = [](std::string_view bytes) {
    std::string out;
    for (char c : assembler_string(bytes)) out += c == '\\' ? "\\\\" : std::string(1, c);
    return out;
  };
  return "/* dolvenix_embed_incbin.h: the array of DOLVENIX_EMBED_INCBIN, which\n"
         "   dolvenix_embed.h includes with its names and options defined. Written\n"
         "   from the object format's template, as every assembler source of the\n"
         "   embedding is: build the target dolvenix_incbin_header to write it again.\n\n"
         "   The file, its final 0, the local label 9 after it, and the count up to\n"
         "   the 0. The string holds .incbin as one word, as a tool that caches\n"
         "   compilations looks for it, and then compiles the file each time. In the\n"
         "   string a \" is written " + in_c("\"") + " and a \\ " + in_c("\\") +
         " (the assembler reads the escape). */\n"
         "__asm__(\n" + asm_lines + ");\n";
}
