// The set's writer, dolvenix-directory (and `dolvenix-embed set`, the same
// code under the generator's name): finds the files of a directory that patterns take, and
// writes what a build needs to embed them as one set, looked up by path: the
// set's header, its table (a small C source of paths and sizes), and an
// assembler source whose .incbin lines carry the bytes, or, for a compiler
// without a GNU assembler, a C source of dolvenix's text for each file.
//
// It runs at every build, so it mostly reads: it writes a record of what each
// file was (its size, full time stamps and the hash of its bytes, read only
// where its stamp is new), and where the record is the one it wrote last
// time, and its outputs are there, it writes nothing. An output is written
// only where its bytes differ, so that nothing that depends on it is made
// again. Usage: see man/dolvenix-directory.1.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "array_text.h"
#include "object_format.h"
#include "object_writer.h"
#include "directory_walk.h"
#include "generated_file.h"
#include "set_writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    parts.emplace_back(text.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The characters of a name: its code points where it is UTF-8 (a name of
// the file system may be any bytes), else its bytes, so that ? and a class
// take a letter as the name's reader sees it.
bool decode_utf8(std::string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and what lies past Unicode are no UTF-8.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    out.push_back(c);
    i += length;
  }
  return true;
}

// One component against one component pattern, as characters (char32_t)
// or as bytes (char): *, ?, [...] ([!...] or [^...] for the complement, a-z
// for a range, a ] first is itself), the rest as it is.
template <class Unit>
bool match_units(std::basic_string_view<Unit> pattern, std::basic_string_view<Unit> name) {
  using Value = std::conditional_t<std::is_same_v<Unit, char>, unsigned char, char32_t>;
  std::size_t p = 0, n = 0, star = pattern.npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == Unit('*')) {
      star = ++p;
      resume = n;
      continue;
    }
    bool matched = false;
    std::size_t next = p + 1;
    auto c = static_cast<Value>(name[n]);
    if (p < pattern.size() && pattern[p] == Unit('?')) {
      matched = true;
    } else if (p < pattern.size() && pattern[p] == Unit('[')) {
      std::size_t q = p + 1;
      bool negate = q < pattern.size() && (pattern[q] == Unit('!') || pattern[q] == Unit('^'));
      if (negate) ++q;
      bool in = false;
      std::size_t first = q;
      while (q < pattern.size() && (pattern[q] != Unit(']') || q == first)) {
        auto low = static_cast<Value>(pattern[q]), high = low;
        if (q + 2 < pattern.size() && pattern[q + 1] == Unit('-') && pattern[q + 2] != Unit(']')) {
          high = static_cast<Value>(pattern[q + 2]);
          q += 2;
        }
        if (c >= low && c <= high) in = true;
        ++q;
      }
      if (q < pattern.size()) {
        matched = in != negate;
        next = q + 1;
      } else {
        // An unclosed [ is itself.
        matched = name[n] == Unit('[');
      }
    } else if (p < pattern.size()) {
      matched = pattern[p] == name[n];
    }
    if (matched) {
      p = next;
      ++n;
    } else if (star != pattern.npos) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == Unit('*')) ++p;
  return p == pattern.size();
}

// A name that starts with . is taken only by a pattern that starts with .
// itself. Most names are ASCII, matched as they are; the others as UTF-8
// characters where both are UTF-8, else as bytes.
bool match_component(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(name) && ascii(pattern)) return match_units(pattern, name);
  std::u32string pattern_characters, name_characters;
  if (decode_utf8(name, name_characters) && decode_utf8(pattern, pattern_characters))
    return match_units(std::u32string_view(pattern_characters), std::u32string_view(name_characters));
  return match_units(pattern, name);
}

// The components of a path against those of a pattern, ** taking zero or
// more components (none hidden); a final ** one or more, so that `sub/**`
// takes what is below a folder sub and never a file named sub. With
// `prefix`, whether a path below these components could still match: for
// the folders worth a look.
bool match(const std::vector<std::string>& pattern, std::size_t p,
           const std::vector<std::string>& path, std::size_t c, bool prefix) {
  for (;;) {
    if (p == pattern.size()) return c == path.size() && !prefix;
    if (pattern[p] == "**") {
      bool last = p + 1 == pattern.size();
      for (std::size_t k = c;; ++k) {
        if (!(last && k == c) && match(pattern, p + 1, path, k, prefix)) return true;
        if (k == path.size()) return prefix;
        if (!path[k].empty() && path[k][0] == '.') return false;
      }
    }
    if (c == path.size()) return prefix;
    if (!match_component(pattern[p], path[c])) return false;
    ++p;
    ++c;
  }
}

}  // namespace

struct Options {
  std::string name;
  fs::path directory;
  std::vector<std::vector<std::string>> files;
  std::vector<std::vector<std::string>> exclude;
  std::string prefix;
  bool is_const = false;
  unsigned long align = 1;
  bool text = false;
  bool outside = false;
  bool check = false;
  bool header_only = false;
  std::string header, table, data, record;
  // The assembler sources, each of a range of the files, assembled side by
  // side; or, with an object format, the objects that the writer makes in
  // their place.
  std::vector<std::string> assemblies;
  const ObjectTarget* object_target = nullptr;
  std::vector<std::string> raw_files, raw_exclude;
};

namespace {

bool any_match(const std::vector<std::vector<std::string>>& patterns,
               const std::vector<std::string>& path, bool prefix) {
  for (const auto& pattern : patterns) {
    if (match(pattern, 0, path, 0, prefix)) return true;
  }
  return false;
}

}  // namespace

// The file's key from the walk's components, after the prefix.
std::string key_of(const Options& options, const std::vector<std::string>& components) {
  std::string key = options.prefix;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i) key += '/';
    key += components[i];
  }
  return key;
}

bool enters(const Options& options, const std::vector<std::string>& components) {
  return any_match(options.files, components, true);
}

bool taken(const Options& options, const std::vector<std::string>& components) {
  return any_match(options.files, components, false) && !any_match(options.exclude, components, false);
}

// A folder that an EXCLUDE pattern takes as it is, or that one ending in
// /** takes all of (sub/** for sub), is not looked into at all.
bool excluded_whole(const Options& options, const std::vector<std::string>& components) {
  for (const auto& pattern : options.exclude) {
    if (match(pattern, 0, components, 0, false)) return true;
    if (pattern.size() > 1 && pattern.back() == "**" &&
        match(std::vector<std::string>(pattern.begin(), pattern.end() - 1), 0, components, 0, false))
      return true;
  }
  return false;
}

std::vector<std::string> files_matching(const Options& options, const std::vector<std::string>& components) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < options.files.size(); ++i)
    if (match(options.files[i], 0, components, 0, false)) found.push_back(options.raw_files[i]);
  return found;
}

bool follows_outside_links(const Options& options) { return options.outside; }

namespace {

// The set's table is sorted by key, bytewise, for its binary search.
std::vector<Entry> by_key(std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return entries;
}

std::string header_text(const Options& o) {
  const std::string& n = o.name;
  return "/* Written by dolvenix-directory: the set " + n +
         ", its files sorted by path (bytewise), found by " + n +
         "_find (see dolvenix_directory.h). */\n"
         "#ifndef DOLVENIX_DIRECTORY_" + n + "_H\n#define DOLVENIX_DIRECTORY_" + n + "_H\n\n"
         "#include \"dolvenix_directory.h\"\n\n"
         // The C++ overload too: where it is not inlined (a build without
         // optimisation) it is a function of its own, which, exported, would
         // be bound to the first library's of the same set name, and so to
         // that library's table.
         "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
         "#pragma GCC visibility push(hidden)\n#endif\n"
         "#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
         "extern const struct dolvenix_file " + n + "[];\n"
         "extern const size_t " + n + "_count;\n"
         "const struct dolvenix_file *" + n + "_find(const char *path, size_t path_size);\n"
         "#ifdef __cplusplus\n}\n"
         "#if DOLVENIX_DIRECTORY_CXX17_\n"
         "inline const dolvenix_file *" + n + "_find(std::string_view path) {\n"
         "  return " + n + "_find(path.data(), path.size());\n}\n"
         "#endif\n#endif\n"
         "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
         "#pragma GCC visibility pop\n#endif\n\n#endif\n";
}

// The symbol of the bytes of an assembler source, which only the table
// names: a double underscore, which no NAME or set may hold, so that it is
// no one's.
std::string bytes_symbol(const Options& o, std::size_t part) {
  return o.name + "__bytes" + std::to_string(part);
}

// The most bytes that one assembler source takes of files after its first:
// a part is assembled again whole when one of its files changes, so a set
// of large files is cut by bytes as well as by count.
constexpr std::uint64_t part_bytes = 16u << 20;

// The assembler source of each file, in the table's order: a part takes
// the files that follow as long as it holds fewer than its share of the
// count (the set's count over the sources) and the next still fits below
// part_bytes; what the last source's turn leaves is the last's. A file
// changed in place moves no cut, so the other parts stay as they were; a
// source that no file reaches is an empty part.
std::vector<std::size_t> parts_of(const std::vector<Entry>& entries, std::size_t parts) {
  std::vector<std::size_t> part(entries.size());
  if (parts == 0) return part;
  std::size_t share = (entries.size() + parts - 1) / parts, at = 0, files = 0;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (files > 0 && at + 1 < parts && (files >= share || bytes + entries[i].size > part_bytes)) {
      ++at;
      files = 0;
      bytes = 0;
    }
    part[i] = at;
    ++files;
    bytes += entries[i].size;
  }
  return part;
}

std::uint64_t aligned(std::uint64_t offset, unsigned long align) {
  return (offset + align - 1) / align * align;
}

// Where a file's bytes end past what the smallest targets' size_t holds
// (65535, then 2^32 - 1), the table stops the target's compile that cannot
// hold it, naming the first file of its part to pass it: the offset or the
// size would wrap.
std::string limits_text(const Options& o, const std::vector<Entry>& entries,
                        const std::vector<std::uint64_t>& offsets, const std::vector<std::size_t>& parts) {
  std::string out;
  std::vector<std::size_t> checked;
  for (std::uint64_t limit : {std::uint64_t{0xFFFF}, std::uint64_t{0xFFFFFFFF}}) {
    std::size_t last_part = SIZE_MAX;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::uint64_t end = (o.text ? 0 : offsets[i]) + entries[i].size;
      std::size_t part = o.text ? i : parts[i];
      if (end <= limit || part == last_part) continue;
      last_part = part;
      if (std::find(checked.begin(), checked.end(), i) != checked.end()) continue;
      checked.push_back(i);
      out += "#if " + std::to_string(end) + "u > SIZE_MAX\n#error \"dolvenix-directory: the set " + o.name +
             ": the file " + assembler_string(entries[i].key) + " ends " + std::to_string(end) +
             " bytes into its part, past this target's SIZE_MAX\"\n#endif\n";
    }
  }
  return out;
}

std::string table_text(const Options& o, const std::vector<Entry>& entries) {
  const std::string& n = o.name;
  std::ostringstream out;
  out << "/* Written by dolvenix-directory: the table of the set " << n << ". */\n"
      << "#include <stdint.h>\n#include <string.h>\n#include \"" << n << ".h\"\n\n"
      << "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
      << "#pragma GCC visibility push(hidden)\n#endif\n";
  std::vector<std::uint64_t> offsets;
  // A table without an assembler source names one all the same.
  std::size_t parts = std::max<std::size_t>(1, o.assemblies.size());
  std::vector<std::size_t> part = parts_of(entries, parts);
  if (o.text) {
    // Writable without CONST, as the assembler's bytes are.
    for (std::size_t i = 0; i < entries.size(); ++i)
      out << "extern " << (o.is_const ? "const " : "") << "char " << n << "__" << i << "[];\n";
  } else {
    for (std::size_t part = 0; part < parts; ++part)
      out << "extern const char " << bytes_symbol(o, part) << "[];\n";
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0 && part[i] != part[i - 1]) offset = 0;
      offset = aligned(offset, o.align);
      offsets.push_back(offset);
      offset += entries[i].size + 1;
    }
  }
  out << limits_text(o, entries, offsets, part);
  out << "\nconst struct dolvenix_file " << n << "[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    out << "  {\"" << assembler_string(entry.key) << "\", " << entry.key.size() << "u, ";
    if (o.text) {
      out << n << "__" << i;
    } else {
      out << bytes_symbol(o, part[i]) << " + " << offsets[i] << "u";
    }
    out << ", " << entry.size << "u},\n";
  }
  out << "};\nconst size_t " << n << "_count = " << entries.size() << "u;\n\n"
      << "const struct dolvenix_file *" << n << "_find(const char *path, size_t path_size) {\n"
      << "  size_t low = 0, high = " << entries.size() << "u;\n"
      << "  while (low < high) {\n"
      << "    size_t middle = low + (high - low) / 2;\n"
      << "    const struct dolvenix_file *file = &" << n << "[middle];\n"
      << "    size_t common = file->path_size < path_size ? file->path_size : path_size;\n"
      << "    int order = common ? memcmp(file->path, path, common) : 0;\n"
      << "    if (order == 0) order = file->path_size < path_size ? -1 : file->path_size > path_size;\n"
      << "    if (order == 0) return file;\n"
      << "    if (order < 0) low = middle + 1; else high = middle;\n"
      << "  }\n  return NULL;\n}\n"
      << "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
      << "#pragma GCC visibility pop\n#endif\n";
  return out.str();
}

// The bytes for the assembler, preprocessed by the C compiler driver for the
// object format's sections and the names as C writes them. Each file's size,
// which the table has from the scan, is checked where it is assembled (its
// place follows from the sizes), so that a file that changed between the
// two stops the build instead of giving the table a wrong size.
std::string assembly_text(const Options& o, const std::vector<Entry>& entries, const std::vector<std::size_t>& parts,
                          std::size_t part) {
  std::string symbol = bytes_symbol(o, part);
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < entries.size(); ++index)
    if (parts[index] == part)
      total = aligned(total, o.align) + entries[index].size + 1;
  std::string about = "the bytes of the set " + o.name + ", each followed by a 0 that is not counted.";
  AssembledArray array{.writer = "dolvenix-directory", .symbol = symbol, .about = about,
                       .is_const = o.is_const, .align = o.align, .size = total};
  std::ostringstream out;
  out << array_begin(array);
  // The message of a file whose size is not the table's, once: the file's
  // path is on the line before the check, and its index in the table.
  out << ".macro DOLVENIX_CHANGED index\n.error \"dolvenix-directory: file \\index of the set " << o.name
      << " (its table's index) changed during the build: build again\"\n.endm\n";
  std::uint64_t offset = 0;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (parts[index] != part) continue;
    const Entry& entry = entries[index];
    std::uint64_t start = aligned(offset, o.align);
    if (o.align > 1) out << ".balign " << o.align << "\n";
    // The hash of its bytes, so that this source changes, and its part
    // alone is assembled again, exactly where a file's bytes did.
    out << "/* " << entry.hash << " */\n1:\n" << array_incbin(entry.path) << "2:\n.if 2b - 1b - " << entry.size
        << "\nDOLVENIX_CHANGED " << index << "\n.endif\n.byte 0\n";
    offset = start + entry.size + 1;
  }
  out << array_end(array);
  return out.str();
}

// The bytes of a part as the writer of objects takes them: the array that
// assembly_text gives the assembler. A file whose size is not the table's
// stops the run, naming it.
ObjectArray part_object(const Options& o, const std::vector<Entry>& entries, const std::vector<std::size_t>& parts,
                        std::size_t part) {
  ObjectArray array;
  array.symbol = bytes_symbol(o, part);
  array.is_const = o.is_const;
  array.align = o.align;
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (parts[index] != part) continue;
    array.pieces.push_back({entries[index].path, entries[index].size});
    total = aligned(total, o.align) + entries[index].size + 1;
  }
  array.large = needs_large_data(total);
  return array;
}

// Where the compiler has no GNU assembler: each file as dolvenix writes it,
// under a name of its own, in one C source.
struct TextOutput {
  std::string text;
  char* space(std::size_t need) {
    used = text.size();
    text.resize(used + need);
    return text.data() + used;
  }
  void commit(const char* end) { text.resize(static_cast<std::size_t>(end - text.data())); }
  std::size_t used = 0;
};

std::string data_text(const Options& o, const std::vector<Entry>& entries) {
  TextOutput out;
  out.text = "/* Written by dolvenix-directory: the bytes of the set " + o.name +
             " as dolvenix's text, for a compiler without a GNU assembler. */\n"
             "#if defined(__clang__)\n#pragma clang diagnostic ignored \"-Weverything\"\n"
             "#elif defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Woverflow\"\n"
             "#pragma GCC diagnostic ignored \"-Wconversion\"\n#endif\n"
             "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
             "#pragma GCC visibility push(hidden)\n#endif\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    bool exists = false;
    std::string bytes = read_file(entry.path, exists);
    if (!exists) fail("cannot read " + shown(entry.path));
    std::string symbol = o.name + "__" + std::to_string(i);
    std::string qualifier = o.is_const ? "const " : "";
    out.text += "extern " + qualifier + "char " + symbol + "[];\n";
    if (o.align > 1) {
      out.text += "#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n_Alignas(" +
                  std::to_string(o.align) + ")\n#elif defined(_MSC_VER)\n__declspec(align(" +
                  std::to_string(o.align) + "))\n#else\n__attribute__((aligned(" +
                  std::to_string(o.align) + ")))\n#endif\n";
    }
    out.text += "#define hexdata " + symbol + "\n" + qualifier;
    out.text += ARRAY_HEADER;
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
      std::size_t count = std::min<std::size_t>(4096, bytes.size() - at);
      char* end = encode_lines(std::span<const unsigned char>(data + at, count), out.space(lines_text_max(count)));
      out.commit(end);
    }
    out.commit(put_trailer(bytes.size(), out.space(TRAILER_MAX)));
    out.text += "\n#undef hexdata\n";
  }
  out.text += "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
              "#pragma GCC visibility pop\n#endif\n";
  return out.text;
}

std::string patterns_shown(const std::vector<std::string>& patterns) {
  std::string out;
  for (const auto& pattern : patterns) out += (out.empty() ? "" : " ") + pattern;
  return out;
}

const char usage[] =
    "usage: dolvenix-directory --name <set> [--files <pattern>]... [--exclude <pattern>]...\n"
    "         [--prefix <prefix>] [--const] [--align <bytes>] [--follow-outside-links]\n"
    "         [--header <file>] [--table <file>]\n"
    "         [--assembly <file>... | --object <file>... --object-format <format> | --text <file>]\n"
    "         [--record <file>] [--check] [--] <directory>\n"
    "       dolvenix-directory --name <set> --header <file>\n"
    "       dolvenix-directory --help";

Options parse(const std::vector<std::string>& argv) {
  const auto argc = argv.size();
  for (std::size_t i = 1; i < argc && argv[i] != "--"; ++i) {
    if (argv[i] == "--help") {
      std::printf("%s\n", usage);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
  }
  Options o;
  std::string directory;
  std::vector<std::string> seen;
  bool options_end = false;
  for (std::size_t i = 1; i < argc; ++i) {
    const std::string& arg = argv[i];
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!directory.empty()) fail("more than one directory: " + shown(directory) + " and " + shown(arg) + "\n" + usage);
      directory = arg;
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // Each option but the lists once: a second would take the first's
    // place unseen.
    bool list = arg == "--files" || arg == "--exclude" || arg == "--assembly" || arg == "--object";
    if (!list && std::find(seen.begin(), seen.end(), arg) != seen.end())
      fail(shown(arg) + " is given twice\n" + usage);
    seen.push_back(arg);
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) fail(arg + " needs a value\n" + usage);
      into = argv[++i];
    };
    std::string v;
    if (arg == "--name") value(o.name);
    else if (arg == "--files") { value(v); o.raw_files.push_back(v); }
    else if (arg == "--exclude") { value(v); o.raw_exclude.push_back(v); }
    else if (arg == "--prefix") value(o.prefix);
    else if (arg == "--const") o.is_const = true;
    else if (arg == "--align") {
      value(v);
      char* end = nullptr;
      o.align = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end || o.align < 1 || o.align > 4096 || (o.align & (o.align - 1)))
        fail("--align " + shown(v) + " is not a power of two from 1 to 4096");
    }
    else if (arg == "--follow-outside-links") o.outside = true;
    else if (arg == "--header") value(o.header);
    else if (arg == "--table") value(o.table);
    else if (arg == "--assembly" || arg == "--object") { value(v); o.assemblies.push_back(v); }
    else if (arg == "--object-format") {
      value(v);
      o.object_target = find_object_target(v);
      if (!o.object_target) fail("--object-format " + shown(v) + " is none of " + object_target_names());
    }
    else if (arg == "--text") { value(o.data); o.text = true; }
    else if (arg == "--record") value(o.record);
    else if (arg == "--check") o.check = true;
    else fail("unknown option " + shown(arg) + "\n" + usage);
  }
  bool objects = std::find(seen.begin(), seen.end(), "--object") != seen.end();
  if (objects && std::find(seen.begin(), seen.end(), "--assembly") != seen.end())
    fail("--assembly and --object are given together: a part's bytes are one or the other\n" + std::string(usage));
  if (objects != (o.object_target != nullptr))
    fail("--object goes with --object-format, which says the objects' format and machine\n" + std::string(usage));
  if (o.text && !o.assemblies.empty())
    fail(std::string(objects ? "--object" : "--assembly") +
         " and --text are given together: the bytes go one way, through the assembler or as text\n" +
         std::string(usage));
  // The header alone needs no directory: it depends on the name alone.
  o.header_only = directory.empty() && !o.header.empty() && o.table.empty() && o.assemblies.empty() &&
                  !o.text && o.record.empty() && !o.check;
  if (o.name.empty() || (directory.empty() && !o.header_only)) fail(usage);
  if (!is_c_identifier(o.name)) fail("--name " + shown(o.name) + " is not a C identifier");
  if (o.header_only) return o;
  o.directory = path_of(directory);
  if (o.raw_files.empty()) o.raw_files.push_back("**");
  for (const auto& p : o.raw_files) o.files.push_back(split(p));
  for (const auto& p : o.raw_exclude) o.exclude.push_back(split(p));
  return o;
}

// An output inside the directory would be a file of the set at the next
// run, and one of the set's files could be written over: refused, before
// anything is written. Below a build tree inside it, which the walk never
// enters, an output is no file of the set.
void refuse_outputs_inside(const Options& o) {
  std::error_code error;
  std::string root = bytes_of(fs::absolute(o.directory, error).lexically_normal());
  std::string real_root, why;
  if (!real_path(root, real_root, why)) fail("cannot read the directory " + shown(root) + ": " + why);
  std::vector<std::string> outputs = o.assemblies;
  outputs.insert(outputs.end(), {o.header, o.table, o.data, o.record});
  for (const std::string& output : outputs) {
    if (output.empty()) continue;
    // The real path of the folder it goes to, from the nearest that is
    // there already.
    fs::path folder = fs::absolute(path_of(output), error).lexically_normal();
    fs::path rest = folder.filename();
    folder = folder.parent_path();
    std::string real;
    while (!real_path(bytes_of(folder), real, why) && folder.has_relative_path()) {
      rest = folder.filename() / rest;
      folder = folder.parent_path();
    }
    fs::path place = path_of(real) / rest;
    if (!inside(bytes_of(place), real_root)) continue;
    bool in_build_tree = false;
    for (fs::path at = place.parent_path(); bytes_of(at).size() > real_root.size(); at = at.parent_path()) {
      if (fs::exists(at / "CMakeCache.txt", error)) in_build_tree = true;
      if (!at.has_relative_path()) break;
    }
    if (!in_build_tree)
      fail("the output " + shown(output) + " is inside the directory " + shown(bytes_of(o.directory)) +
           " of the set " + o.name + ", whose file it would become: write it elsewhere");
  }
}

// The bytes of a file whose stamp the record does not have are hashed
// (XXH3, 128 bits): what the assembler sources name, so that a file
// touched, or given its old bytes again, assembles nothing.
void hash_new_files(std::vector<Entry>& entries, const std::string& old_record, bool hash) {
  // path -> (stamp, hash) of the record's files.
  std::unordered_map<std::string_view, std::pair<std::string_view, std::string_view>> known;
  std::string_view text = old_record;
  std::string_view form = "dolvenix-directory 5\n";
  auto number = [&](std::size_t& at, std::size_t& value) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos || end == at) return false;
    value = 0;
    for (std::size_t k = at; k < end; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      value = value * 10 + static_cast<std::size_t>(text[k] - '0');
    }
    at = end + 1;
    return at + value < text.size();
  };
  if (text.substr(0, form.size()) == form) {
    std::size_t at = form.size(), length = 0;
    if (number(at, length)) {
      at += length + 1;
      std::size_t key = 0, path = 0;
      while (at < text.size() && number(at, key)) {
        at += key + 1;
        if (!number(at, path)) break;
        std::string_view file = text.substr(at, path);
        at += path + 1;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;
        std::string_view rest = text.substr(at, end - at);
        std::size_t blank = rest.rfind(' ');
        if (blank == std::string_view::npos) break;
        known[file] = {rest.substr(0, blank), rest.substr(blank + 1)};
        at = end + 1;
      }
    }
  }
  std::vector<char> buffer(1 << 16);
  for (Entry& entry : entries) {
    auto found = known.find(entry.path);
    if (hash && found != known.end() && found->second.first == entry.stamp) {
      entry.hash = found->second.second;
      continue;
    }
    // The stamp from the open file, before its bytes are read: a file that
    // changes while it is read has another at the next run.
    std::string why;
    std::FILE* in = open_file(entry.path, entry.stamp, entry.size, why);
    if (!in) fail("cannot read " + shown(entry.path) + ": " + why);
    if (!hash) {
      std::fclose(in);
      continue;
    }
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) XXH3_128bits_update(&state, buffer.data(), got);
    bool failed = std::ferror(in) != 0;
    int error = errno;
    std::fclose(in);
    if (failed) fail("cannot read " + shown(entry.path) + ": " + std::strerror(error));
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state));
    static constexpr char digits[] = "0123456789abcdef";
    entry.hash.clear();
    for (unsigned char byte : canonical.digest) {
      entry.hash += digits[byte >> 4];
      entry.hash += digits[byte & 15];
    }
  }
}

}  // namespace

int write_set(const std::vector<std::string>& arguments) {
  failing_program = "dolvenix-directory";
  Options o = parse(arguments);
  // The header alone, which the configure writes: the target's sources
  // include it, and their compiles need wait for no scan.
  if (o.header_only) {
    write_changed(o.header, header_text(o));
    return 0;
  }
  std::error_code error;
  auto status = fs::status(o.directory, error);
  if (!fs::exists(status)) fail("the directory " + shown(bytes_of(o.directory)) + " does not exist");
  if (!fs::is_directory(status)) fail(shown(bytes_of(o.directory)) + " is not a directory");
  refuse_outputs_inside(o);
  WalkResult found = walk(o, o.directory);
  std::vector<Entry> entries = by_key(std::move(found.entries));
  if (entries.empty()) {
    std::string message = "the set " + o.name + " matches no file in " + shown(bytes_of(o.directory)) +
                          " (FILES " + patterns_shown(o.raw_files) + ")";
    if (!o.raw_exclude.empty()) message += " (EXCLUDE " + patterns_shown(o.raw_exclude) + ")";
    for (const auto& pattern : found.folder_patterns)
      message += ": " + shown(pattern) + " matches a folder; " + shown(pattern) + "/** would take what is below it";
    fail(message);
  }
  // Two patterns that give one key twice: the first, as sorted.
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                entries.end());
  bool exists = false;
  std::string old_record = o.record.empty() || o.check ? std::string() : read_file(o.record, exists);
  hash_new_files(entries, old_record, !o.check);
  if (o.check) {
    // The count and the bytes, of which the configure makes the number of
    // assembler sources.
    std::uint64_t bytes = 0;
    for (const auto& entry : entries) bytes += entry.size;
    std::printf("%zu %llu\n", entries.size(), static_cast<unsigned long long>(bytes));
    return 0;
  }

  // The record: the options that shape the outputs, and each file's key,
  // path, stamp and hash, each name with its length, as names may hold any
  // byte. The first line names the form of the outputs: a scanner that
  // writes them otherwise has another, and writes them again.
  std::string shape = o.name + '\n' + (o.is_const ? "1 " : "0 ") + std::to_string(o.align) + (o.text ? " 1\n" : " 0\n") +
                      o.header + '\n' + o.table + '\n' + o.data + '\n';
  for (const auto& assembly : o.assemblies) shape += assembly + '\n';
  if (o.object_target) shape += "object " + std::string(o.object_target->name) + '\n';
  std::string new_record = "dolvenix-directory 5\n" + std::to_string(shape.size()) + ' ' + shape + '\n';
  for (const auto& entry : entries) {
    new_record += std::to_string(entry.key.size()) + ' ' + entry.key + ' ' + std::to_string(entry.path.size()) +
                  ' ' + entry.path + ' ' + entry.stamp + ' ' + entry.hash + '\n';
  }
  // With objects, a line of each part after the files': the hash of what
  // its assembler source would be, its files' paths, sizes and hashes. A
  // part whose line the last record has is the object it was, and is not
  // written again: an object is as big as its files.
  std::vector<std::size_t> parts = parts_of(entries, o.assemblies.size());
  std::vector<std::string> part_lines;
  if (o.object_target) {
    for (std::size_t part = 0; part < o.assemblies.size(); ++part) {
      std::string made_from = std::string(o.object_target->name) + '\n' + assembly_text(o, entries, parts, part);
      XXH128_canonical_t canonical;
      XXH128_canonicalFromHash(&canonical, XXH3_128bits(made_from.data(), made_from.size()));
      std::string line = "part " + std::to_string(part) + ' ';
      for (unsigned char byte : canonical.digest) line += "0123456789abcdef"[byte >> 4], line += "0123456789abcdef"[byte & 15];
      part_lines.push_back(line + '\n');
      new_record += part_lines.back();
    }
  }
  bool outputs = true;
  std::vector<std::string> all = o.assemblies;
  all.insert(all.end(), {o.header, o.table, o.data});
  for (const std::string& output : all) {
    if (!output.empty() && !fs::exists(path_of(output), error)) outputs = false;
  }
  if (exists && old_record == new_record && outputs) return 0;

  // The record goes first, so that a run that fails after it wrote
  // anything leaves no record that says the outputs are current.
  if (!o.record.empty()) fs::remove(path_of(o.record), error);
  if (!o.header.empty()) write_changed(o.header, header_text(o));
  if (!o.table.empty()) write_changed(o.table, table_text(o, entries));
  for (std::size_t part = 0; part < o.assemblies.size(); ++part) {
    if (!o.object_target) {
      write_changed(o.assemblies[part], assembly_text(o, entries, parts, part));
    } else if (old_record.find('\n' + part_lines[part]) == std::string::npos ||
               !fs::exists(path_of(o.assemblies[part]), error)) {
      write_object(*o.object_target, {part_object(o, entries, parts, part)}, o.assemblies[part]);
    }
  }
  if (!o.data.empty()) write_changed(o.data, data_text(o, entries));
  // The record is written each time it differs: it holds the stamps that
  // say which files need no new hash.
  if (!o.record.empty()) write_changed(o.record, new_record);
  return 0;
}
