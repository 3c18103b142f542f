// The set's writer, dolvenix-directory (and `dolvenix-embed set`, the same
// code under the generator's name): finds the files of a directory that patterns take, and
// writes what a build needs to embed them as one set, looked up by path: the
// set's header, its table (a small C source of paths and sizes), and an
// assembler source whose .incbin lines carry the bytes, or, for a compiler
// without a GNU assembler, a C source of dolvenix's text for each file.
// Where it writes the bytes' objects itself, it writes the table as an
// object too, and its look-up as a C source of the set's name alone, which
// the build compiles beside the scan.
//
// It runs at every build, so it mostly reads: it writes a record of what each
// file was (its size, full time stamps and the hash of its bytes, read only
// where its stamp is new; no hash where it writes the objects of a set
// without copies, whose parts go by the stamps), and where the record is the one it wrote last
// time, and its outputs are there, it writes nothing. An output is written
// only where its bytes differ, so that nothing that depends on it is made
// again. Usage: see man/dolvenix-directory.1.

#include <algorithm>
#include <array>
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
#include "set_serve.h"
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
  // With an object format: the table as an object, and the C of the
  // look-up, which depends on the name alone.
  std::string table_object, find;
  // The assembler sources, each of a range of the files, assembled side by
  // side; or, with an object format, the objects that the writer makes in
  // their place.
  std::vector<std::string> assemblies;
  const ObjectTarget* object_target = nullptr;
  std::vector<std::string> raw_files, raw_exclude;
  // What a server needs beside the bytes (see set_serve.h).
  bool sha256 = false, mime = false;
  std::vector<std::pair<std::string, std::string>> mime_types;
  std::array<bool, 3> compress{};
  bool serving() const { return sha256 || mime || compress[0] || compress[1] || compress[2]; }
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

// What --hash, --mime and --compress give a file: its digest, its type and
// the copies kept, each as a file of the folder of copies.
struct Served {
  std::string sha256;  // 64 hex digits, or empty
  std::string mime;    // or empty
  std::array<bool, 3> kept{};
  std::array<std::uint64_t, 3> copy_size{};
  std::array<std::string, 3> copy_path{};  // the copy's bytes; its .ascii lines beside it, in <path>.s
};

// A file's pieces in the set's bytes: its own, then each copy kept, each
// aligned and followed by a 0 as the file's bytes are. <method> is -1 for
// the file's own.
struct Piece {
  const std::string* path;
  std::uint64_t size;
  int method;
};

std::vector<Piece> pieces_of(const Entry& entry, const std::vector<Served>& served, std::size_t i) {
  std::vector<Piece> pieces{{&entry.path, entry.size, -1}};
  if (!served.empty())
    for (int method = 0; method < 3; ++method)
      if (served[i].kept[method]) pieces.push_back({&served[i].copy_path[method], served[i].copy_size[method], method});
  return pieces;
}

std::uint64_t bytes_of_entry(const Entry& entry, const std::vector<Served>& served, std::size_t i) {
  std::uint64_t bytes = 0;
  for (const Piece& piece : pieces_of(entry, served, i)) bytes += piece.size;
  return bytes;
}

// The record's first line: a scanner that writes its outputs otherwise,
// or reads the record otherwise, has another (6: a part's line the hash of
// what its object is made from, not of an assembler source).
constexpr std::string_view record_form = "dolvenix-directory 6\n";

// The set's table is sorted by key, bytewise, so that a folder's files are
// one range of it.
// The walk's order is most often the keys' order already (not where a
// name holds a byte below '/' beside a folder of the same start, a.txt and
// a/, nor for the folders that only links reach, walked last): checked
// first, since a sort compares the keys n log n times even so.
std::vector<Entry> by_key(std::vector<Entry> entries) {
  auto before = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  if (!std::is_sorted(entries.begin(), entries.end(), before)) std::sort(entries.begin(), entries.end(), before);
  return entries;
}

std::string header_text(const Options& o) {
  const std::string& n = o.name;
  return "/* Written by dolvenix-directory: the set " + n +
         ", its files sorted by path (bytewise), found by " + n +
         "_find (see dolvenix_directory.h). */\n"
         "#ifndef DOLVENIX_DIRECTORY_" + n + "_H\n#define DOLVENIX_DIRECTORY_" + n + "_H\n\n"
         "#include <string.h>\n#include \"dolvenix_directory.h\"\n\n"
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
         // Through a pointer, NULL for a set made without HASH, MIME and
         // COMPRESS, which keeps no table of them.
         "#if defined(__clang__)\n#pragma clang diagnostic push\n"
         "#pragma clang diagnostic ignored \"-Wunknown-warning-option\"\n"
         "#pragma clang diagnostic ignored \"-Wreserved-identifier\"\n"
         "#pragma clang diagnostic ignored \"-Wunsafe-buffer-usage\"\n"
         "#pragma clang diagnostic ignored \"-Wzero-as-null-pointer-constant\"\n#endif\n"
         "extern const struct dolvenix_file_info *const " + n + "__info;\n"
         "static inline const struct dolvenix_file *" + n + "_find_cstr(const char *path) {\n"
         "  return " + n + "_find(path, strlen(path));\n}\n"
         "static inline const struct dolvenix_file_info *" + n + "_info(const struct dolvenix_file *file) {\n"
         "  return " + n + "__info ? &" + n + "__info[file - " + n + "] : NULL;\n}\n"
         "#if defined(__clang__)\n#pragma clang diagnostic pop\n#endif\n"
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
std::vector<std::size_t> parts_of(const std::vector<Entry>& entries, std::size_t parts,
                                  const std::vector<Served>& served) {
  std::vector<std::size_t> part(entries.size());
  if (parts == 0) return part;
  std::size_t share = (entries.size() + parts - 1) / parts, at = 0, files = 0;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint64_t size = bytes_of_entry(entries[i], served, i);
    if (files > 0 && at + 1 < parts && (files >= share || bytes + size > part_bytes)) {
      ++at;
      files = 0;
      bytes = 0;
    }
    part[i] = at;
    ++files;
    bytes += size;
  }
  return part;
}

// Where each piece of each file lies in its part's array, as the parts'
// writers lay them out: aligned, each followed by a 0 that is not counted,
// from 0 again where a part starts. The end of a file is its last piece's.
struct Layout {
  std::vector<std::vector<std::uint64_t>> offsets;
  std::vector<std::uint64_t> ends;
};

Layout layout_of(const Options& o, const std::vector<Entry>& entries, const std::vector<std::size_t>& part,
                 const std::vector<Served>& served) {
  Layout layout{std::vector<std::vector<std::uint64_t>>(entries.size()), std::vector<std::uint64_t>(entries.size())};
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && part[i] != part[i - 1]) offset = 0;
    for (const Piece& piece : pieces_of(entries[i], served, i)) {
      offset = aligned(offset, o.align);
      layout.offsets[i].push_back(offset);
      layout.ends[i] = offset + piece.size;
      offset += piece.size + 1;
    }
  }
  return layout;
}

// Where a file's bytes end past what the smallest targets' size_t holds
// (65535, then 2^32 - 1), the table stops the target's compile that cannot
// hold it, naming the first file of its part to pass it: the offset or the
// size would wrap.
std::string limits_text(const Options& o, const std::vector<Entry>& entries,
                        const std::vector<std::uint64_t>& ends, const std::vector<std::size_t>& parts) {
  std::string out;
  std::vector<std::size_t> checked;
  for (std::uint64_t limit : {std::uint64_t{0xFFFF}, std::uint64_t{0xFFFFFFFF}}) {
    std::size_t last_part = SIZE_MAX;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::uint64_t end = ends[i];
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

// The look-up's hash of a path, the same in the table's C as here: 8
// bytes a step, read as little-endian on every target, so that a table
// written on one machine serves another.
std::uint64_t path_hash(std::string_view path) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15u;
  std::uint64_t h = k ^ (path.size() * 0xFF51AFD7ED558CCDu);
  auto word = [&](std::size_t at, std::size_t count) {
    std::uint64_t w = 0;
    for (std::size_t b = 0; b < count; ++b) w |= std::uint64_t{static_cast<unsigned char>(path[at + b])} << (8 * b);
    h ^= w;
    h *= k;
    h ^= h >> 29;
  };
  std::size_t at = 0;
  for (; at + 8 <= path.size(); at += 8) word(at, 8);
  if (at < path.size()) word(at, path.size() - at);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93u;
  return h ^ (h >> 32);
}

// The look-up's slots, for the table's C and its object alike: a hash table
// made here, open addressing over twice the count's slots (a power of two),
// each the file's index + 1, 0 for none.
std::vector<std::uint32_t> lookup_slots(const std::vector<Entry>& entries) {
  std::size_t slots = 2;
  while (slots < 2 * entries.size()) slots *= 2;
  std::vector<std::uint32_t> slot(slots);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto at = static_cast<std::size_t>(path_hash(entries[i].key) & (slots - 1));
    while (slot[at]) at = (at + 1) & (slots - 1);
    slot[at] = static_cast<std::uint32_t>(i + 1);
  }
  return slot;
}

// The C of path_hash, for the table of the set <n>.
std::string path_hash_text(const std::string& n) {
  return "static uint64_t " + n + "__hash(const char *path, size_t size) {\n"
         "  const unsigned char *p = (const unsigned char *)path;\n"
         "  uint64_t h = 0x9E3779B97F4A7C15u ^ ((uint64_t)size * 0xFF51AFD7ED558CCDu);\n"
         "  size_t at = 0, b;\n"
         "  for (; at + 8 <= size; at += 8) {\n"
         "    uint64_t w = (uint64_t)p[at] | (uint64_t)p[at + 1] << 8 | (uint64_t)p[at + 2] << 16 |\n"
         "        (uint64_t)p[at + 3] << 24 | (uint64_t)p[at + 4] << 32 | (uint64_t)p[at + 5] << 40 |\n"
         "        (uint64_t)p[at + 6] << 48 | (uint64_t)p[at + 7] << 56;\n"
         "    h ^= w;\n    h *= 0x9E3779B97F4A7C15u;\n    h ^= h >> 29;\n  }\n"
         "  if (at < size) {\n"
         "    uint64_t w = 0;\n"
         "    for (b = 0; at + b < size; ++b) w |= (uint64_t)p[at + b] << (8 * b);\n"
         "    h ^= w;\n    h *= 0x9E3779B97F4A7C15u;\n    h ^= h >> 29;\n  }\n"
         "  h ^= h >> 32;\n  h *= 0xD6E8FEB86659FD93u;\n  return h ^ (h >> 32);\n}\n";
}

std::string table_text(const Options& o, const std::vector<Entry>& entries, const std::vector<Served>& served) {
  const std::string& n = o.name;
  std::ostringstream out;
  out << "/* Written by dolvenix-directory: the table of the set " << n << ". */\n"
      << "#include <stdint.h>\n#include <string.h>\n#include \"" << n << ".h\"\n\n"
      << "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
      << "#pragma GCC visibility push(hidden)\n#endif\n";
  // offsets[i]: of each of the file's pieces in its part.
  std::vector<std::vector<std::uint64_t>> offsets(entries.size());
  std::vector<std::uint64_t> ends(entries.size());
  // A table without an assembler source names one all the same.
  std::size_t parts = std::max<std::size_t>(1, o.assemblies.size());
  std::vector<std::size_t> part = parts_of(entries, parts, served);
  if (o.text) {
    // Writable without CONST, as the assembler's bytes are.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      for (const Piece& piece : pieces_of(entries[i], served, i)) {
        out << "extern " << (o.is_const ? "const " : "") << "char " << n << "__" << i
            << (piece.method < 0 ? "" : "_" + std::string(method_names[piece.method])) << "[];\n";
        ends[i] = std::max(ends[i], piece.size);
      }
    }
  } else {
    for (std::size_t part = 0; part < parts; ++part)
      out << "extern const char " << bytes_symbol(o, part) << "[];\n";
    Layout layout = layout_of(o, entries, part, served);
    offsets = std::move(layout.offsets);
    ends = std::move(layout.ends);
  }
  auto bytes = [&](std::size_t i, std::size_t piece, int method) {
    if (o.text) return n + "__" + std::to_string(i) + (method < 0 ? "" : "_" + std::string(method_names[method]));
    return bytes_symbol(o, part[i]) + " + " + std::to_string(offsets[i][piece]) + "u";
  };
  out << limits_text(o, entries, ends, part);
  out << "\nconst struct dolvenix_file " << n << "[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    out << "  {\"" << assembler_string(entry.key) << "\", " << entry.key.size() << "u, " << bytes(i, 0, -1) << ", "
        << entry.size << "u},\n";
  }
  out << "};\nconst size_t " << n << "_count = " << entries.size() << "u;\n\n";
  if (served.empty()) {
    out << "const struct dolvenix_file_info *const " << n << "__info = NULL;\n\n";
  } else {
    out << "static const struct dolvenix_file_info " << n << "__infos[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Served& s = served[i];
      out << "  {";
      if (s.sha256.empty())
        out << "NULL, NULL, ";
      else
        out << "\"\\\"" << s.sha256 << "\\\"\", \"" << integrity_of(s.sha256) << "\", ";
      if (s.mime.empty())
        out << "NULL, 0u, {";
      else
        out << "\"" << assembler_string(s.mime) << "\", " << s.mime.size() << "u, {";
      std::size_t piece = 1;
      for (int method = 0; method < 3; ++method) {
        out << (method ? ", " : "");
        if (s.kept[method])
          out << "{" << bytes(i, piece++, method) << ", " << s.copy_size[method] << "u}";
        else
          out << "{NULL, 0u}";
      }
      out << "}},\n";
    }
    out << "};\nconst struct dolvenix_file_info *const " << n << "__info = " << n << "__infos;\n\n";
  }
  const std::vector<std::uint32_t> slot = lookup_slots(entries);
  const std::size_t slots = slot.size();
  out << path_hash_text(n) << "\nstatic const " << (entries.size() < 0xFFFF ? "uint16_t " : "uint32_t ") << n
      << "__slots[" << slots << "] = {";
  for (std::size_t at = 0; at < slots; ++at) out << (at % 16 ? " " : "\n  ") << slot[at] << ",";
  out << "\n};\n\n"
      << "const struct dolvenix_file *" << n << "_find(const char *path, size_t path_size) {\n"
      << "  size_t at = (size_t)(" << n << "__hash(path, path_size) & " << slots - 1 << "u);\n"
      << "  for (;; at = (at + 1) & " << slots - 1 << "u) {\n"
      << "    size_t index = " << n << "__slots[at];\n"
      << "    const struct dolvenix_file *file;\n"
      << "    if (index == 0) return NULL;\n"
      << "    file = &" << n << "[index - 1];\n"
      << "    if (file->path_size == path_size && (path_size == 0 || memcmp(file->path, path, path_size) == 0))\n"
      << "      return file;\n"
      << "  }\n}\n"
      << "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
      << "#pragma GCC visibility pop\n#endif\n";
  return out.str();
}

// The look-up of a set whose table is an object: its text is the same for
// every set of the name, so that it is written once and compiled beside the
// scan; the slots and their count come from the table's object.
std::string find_text(const Options& o) {
  const std::string& n = o.name;
  return "/* Written by dolvenix-directory: the look-up of the set " + n +
         ", whose table, slots and slot mask are in the table's object. */\n"
         "#include <stdint.h>\n#include <string.h>\n#include \"" + n + ".h\"\n\n"
         "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
         "#pragma GCC visibility push(hidden)\n#endif\n"
         "extern const uint32_t " + n + "__slots[];\n"
         "extern const size_t " + n + "__slot_mask;\n\n" + path_hash_text(n) +
         "\nconst struct dolvenix_file *" + n + "_find(const char *path, size_t path_size) {\n"
         "  size_t mask = " + n + "__slot_mask;\n"
         "  size_t at = (size_t)(" + n + "__hash(path, path_size) & mask);\n"
         "  for (;; at = (at + 1) & mask) {\n"
         "    size_t index = " + n + "__slots[at];\n"
         "    const struct dolvenix_file *file;\n"
         "    if (index == 0) return NULL;\n"
         "    file = &" + n + "[index - 1];\n"
         "    if (file->path_size == path_size && (path_size == 0 || memcmp(file->path, path, path_size) == 0))\n"
         "      return file;\n"
         "  }\n}\n"
         "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
         "#pragma GCC visibility pop\n#endif\n";
}

// The table as the writer of objects takes it: what table_text gives the
// compiler, laid out for the target's size of an address and byte order,
// each pointer a relocation (the paths and the info's strings in one
// read-only array of their own, the bytes in the parts' arrays). Where the
// target's size_t cannot hold a file's end in its part, the run stops, as
// the C table's compile would.
std::vector<ObjectArray> table_object(const Options& o, const std::vector<Entry>& entries,
                                      const std::vector<Served>& served) {
  const ObjectTarget& t = *o.object_target;
  const std::string& n = o.name;
  auto put = [&](std::string& into, std::uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i)
      into += static_cast<char>((value >> (8 * (t.big_endian ? size - 1 - i : i))) & 0xFF);
  };
  auto array = [&](std::string symbol, unsigned long align) {
    ObjectArray a;
    a.symbol = std::move(symbol);
    a.is_const = true;
    a.table = true;
    a.align = align;
    return a;
  };
  ObjectArray strings = array(n + "__strings", 1), files = array(n, t.word), infos = array(n + "__infos", t.word);
  auto string_at = [&](std::string_view text) {
    std::uint64_t at = strings.bytes.size();
    strings.bytes += text;
    strings.bytes += '\0';
    return at;
  };
  // A pointer of <a>: 0 where there is no symbol, else its relocation.
  auto pointer = [&](ObjectArray& a, const std::string& symbol, std::uint64_t addend) {
    if (!symbol.empty()) a.references.push_back({a.bytes.size(), symbol, addend});
    put(a.bytes, 0, t.word);
  };
  std::vector<std::size_t> part = parts_of(entries, o.assemblies.size(), served);
  const Layout layout = layout_of(o, entries, part, served);
  const std::uint64_t limit = t.word == 4 ? 0xFFFFFFFFu : UINT64_MAX;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::vector<std::uint64_t>& at = layout.offsets[i];
    if (layout.ends[i] > limit)
      fail("the set " + n + ": the file " + shown(entries[i].key) + " ends " + std::to_string(layout.ends[i]) +
           " bytes into its part, past this target's SIZE_MAX");
    const std::string bytes = bytes_symbol(o, part[i]);
    pointer(files, n + "__strings", string_at(entries[i].key));
    put(files.bytes, entries[i].key.size(), t.word);
    pointer(files, bytes, at[0]);
    put(files.bytes, entries[i].size, t.word);
    if (served.empty()) continue;
    const Served& s = served[i];
    std::string etag = s.sha256.empty() ? "" : "\"" + s.sha256 + "\"";
    pointer(infos, s.sha256.empty() ? "" : n + "__strings", s.sha256.empty() ? 0 : string_at(etag));
    pointer(infos, s.sha256.empty() ? "" : n + "__strings", s.sha256.empty() ? 0 : string_at(integrity_of(s.sha256)));
    pointer(infos, s.mime.empty() ? "" : n + "__strings", s.mime.empty() ? 0 : string_at(s.mime));
    put(infos.bytes, s.mime.size(), t.word);
    std::size_t piece = 1;
    for (std::size_t method = 0; method < 3; ++method) {
      pointer(infos, s.kept[method] ? bytes : "", s.kept[method] ? at[piece] : 0);
      put(infos.bytes, s.kept[method] ? s.copy_size[method] : 0, t.word);
      if (s.kept[method]) ++piece;
    }
  }
  ObjectArray count = array(n + "_count", t.word), info = array(n + "__info", t.word);
  put(count.bytes, entries.size(), t.word);
  pointer(info, served.empty() ? "" : n + "__infos", 0);
  const std::vector<std::uint32_t> slot = lookup_slots(entries);
  const std::size_t slots = slot.size();
  ObjectArray slot_array = array(n + "__slots", 4), mask = array(n + "__slot_mask", t.word);
  for (std::uint32_t value : slot) put(slot_array.bytes, value, 4);
  put(mask.bytes, slots - 1, t.word);
  std::vector<ObjectArray> arrays{std::move(strings), std::move(files), std::move(count), std::move(info)};
  if (!served.empty()) arrays.push_back(std::move(infos));
  arrays.push_back(std::move(slot_array));
  arrays.push_back(std::move(mask));
  return arrays;
}

// <file> as an #include of <source> names it: from the source's own folder.
std::string included(const std::string& source, const std::string& file) {
  std::error_code error;
  fs::path from = fs::absolute(path_of(source), error).lexically_normal().parent_path();
  std::string relative = bytes_of(fs::absolute(path_of(file), error).lexically_normal().lexically_relative(from));
  if (relative.find_first_of("\"\n\\") != std::string::npos || relative.empty())
    fail("the copies' folder " + shown(file) + " cannot be named from " + shown(source) + " by an #include");
  return relative;
}

// The bytes for the assembler, preprocessed by the C compiler driver for the
// object format's sections and the names as C writes them. Each file's size,
// which the table has from the scan, is checked where it is assembled (its
// place follows from the sizes), so that a file that changed between the
// two stops the build instead of giving the table a wrong size.
std::string assembly_text(const Options& o, const std::vector<Entry>& entries, const std::vector<std::size_t>& parts,
                          std::size_t part, const std::vector<Served>& served) {
  std::string symbol = bytes_symbol(o, part);
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < entries.size(); ++index)
    if (parts[index] == part)
      for (const Piece& piece : pieces_of(entries[index], served, index))
        total = aligned(total, o.align) + piece.size + 1;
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
    // The hash of its bytes, so that this source changes, and its part
    // alone is assembled again, exactly where a file's bytes did; a copy
    // is named by that hash too.
    for (const Piece& piece : pieces_of(entry, served, index)) {
      std::uint64_t start = aligned(offset, o.align);
      if (o.align > 1) out << ".balign " << o.align << "\n";
      out << "/* " << entry.hash << (piece.method < 0 ? "" : " " + std::string(method_names[piece.method]))
          << " */\n1:\n"
          << (piece.method < 0 ? array_incbin(*piece.path) : "#include \"" + included(o.assemblies[part], *piece.path + ".s") + "\"\n")
          << "2:\n.if 2b - 1b - " << piece.size
          << "\nDOLVENIX_CHANGED " << index << "\n.endif\n.byte 0\n";
      offset = start + piece.size + 1;
    }
  }
  out << array_end(array);
  return out.str();
}

// The bytes of a part as the writer of objects takes them: the array that
// assembly_text gives the assembler. A file whose size is not the table's
// stops the run, naming it.
ObjectArray part_object(const Options& o, const std::vector<Entry>& entries, const std::vector<std::size_t>& parts,
                        std::size_t part, const std::vector<Served>& served) {
  ObjectArray array;
  array.symbol = bytes_symbol(o, part);
  array.is_const = o.is_const;
  array.align = o.align;
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (parts[index] != part) continue;
    for (const Piece& piece : pieces_of(entries[index], served, index)) {
      array.pieces.push_back({*piece.path, piece.size});
      total = aligned(total, o.align) + piece.size + 1;
    }
  }
  array.large = needs_large_data(total);
  return array;
}

// The parts whose objects are written, one a job of run_parallel.
struct PartJobs {
  const Options& o;
  const std::vector<Entry>& entries;
  const std::vector<std::size_t>& parts;
  const std::vector<Served>& served;
  std::vector<std::size_t> parts_written;
};

void write_part(std::size_t job, void* context) {
  const PartJobs& jobs = *static_cast<const PartJobs*>(context);
  std::size_t part = jobs.parts_written[job];
  write_object(*jobs.o.object_target, {part_object(jobs.o, jobs.entries, jobs.parts, part, jobs.served)},
               jobs.o.assemblies[part]);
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

std::string data_text(const Options& o, const std::vector<Entry>& entries, const std::vector<Served>& served) {
  TextOutput out;
  out.text = "/* Written by dolvenix-directory: the bytes of the set " + o.name +
             " as dolvenix's text, for a compiler without a GNU assembler. */\n"
             "#if defined(__clang__)\n#pragma clang diagnostic ignored \"-Weverything\"\n"
             "#elif defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Woverflow\"\n"
             "#pragma GCC diagnostic ignored \"-Wconversion\"\n#endif\n"
             "#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))\n"
             "#pragma GCC visibility push(hidden)\n#endif\n";
  for (std::size_t i = 0; i < entries.size(); ++i)
  for (const Piece& piece : pieces_of(entries[i], served, i)) {
    bool exists = false;
    std::string bytes = read_file(*piece.path, exists);
    if (!exists) fail("cannot read " + shown(*piece.path));
    std::string symbol = o.name + "__" + std::to_string(i) +
                         (piece.method < 0 ? "" : "_" + std::string(method_names[piece.method]));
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
    "         [--assembly <file>... | --object <file>... --object-format <format>\n"
    "            [--table-object <file> --find <file>] | --text <file>]\n"
    "         [--record <file>] [--check] [--hash] [--mime] [--mime-type <.ext=type>]...\n"
    "         [--compress <gzip|br|zstd>]... [--] <directory>\n"
    "       dolvenix-directory --name <set> [--header <file>] [--find <file>]\n"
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
    bool list = arg == "--files" || arg == "--exclude" || arg == "--assembly" || arg == "--object" ||
                arg == "--mime-type" || arg == "--compress";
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
      o.align = alignment_of(v);
      if (o.align == 0) fail("--align " + shown(v) + " is not a power of two from 1 to 4096");
    }
    else if (arg == "--follow-outside-links") o.outside = true;
    else if (arg == "--header") value(o.header);
    else if (arg == "--table") value(o.table);
    else if (arg == "--table-object") value(o.table_object);
    else if (arg == "--find") value(o.find);
    else if (arg == "--assembly" || arg == "--object") { value(v); o.assemblies.push_back(v); }
    else if (arg == "--object-format") {
      value(v);
      o.object_target = find_object_target(v);
      if (!o.object_target) fail("--object-format " + shown(v) + " is none of " + object_target_names());
    }
    else if (arg == "--text") { value(o.data); o.text = true; }
    else if (arg == "--record") value(o.record);
    else if (arg == "--check") o.check = true;
    else if (arg == "--hash") o.sha256 = true;
    else if (arg == "--mime") o.mime = true;
    else if (arg == "--mime-type") {
      value(v);
      std::string why = bad_media_type(v);
      if (!why.empty()) fail("--mime-type " + shown(v) + " " + why);
      std::size_t equals = v.find('=');
      o.mime_types.emplace_back(v.substr(0, equals), v.substr(equals + 1));
      o.mime = true;
    }
    else if (arg == "--compress") {
      value(v);
      auto found = std::find(method_names.begin(), method_names.end(), v);
      if (found == method_names.end()) fail("--compress " + shown(v) + " is none of gzip, br and zstd");
      auto method = static_cast<std::size_t>(found - method_names.begin());
      if (o.compress[method]) fail("--compress " + v + " is given twice\n" + usage);
      o.compress[method] = true;
    }
    else fail("unknown option " + shown(arg) + "\n" + usage);
  }
  bool objects = std::find(seen.begin(), seen.end(), "--object") != seen.end();
  if (objects && std::find(seen.begin(), seen.end(), "--assembly") != seen.end())
    fail("--assembly and --object are given together: a part's bytes are one or the other\n" + std::string(usage));
  if (objects != (o.object_target != nullptr))
    fail("--object goes with --object-format, which says the objects' format and machine\n" + std::string(usage));
  // An option whose library this program lacks is refused before
  // anything is written, whatever else the command line says.
  for (int method = -1; method < 3; ++method) {
    bool asked = method < 0 ? o.sha256 : o.compress[static_cast<std::size_t>(method)];
    std::string missing = asked ? missing_library(method) : "";
    if (!missing.empty()) fail(missing);
  }
  if (o.text && !o.assemblies.empty())
    fail(std::string(objects ? "--object" : "--assembly") +
         " and --text are given together: the bytes go one way, through the assembler or as text\n" +
         std::string(usage));
  // The header alone needs no directory: it depends on the name alone.
  if (!o.table_object.empty() && !objects)
    fail("--table-object goes with --object and --object-format, which say the objects' format and machine\n" +
         std::string(usage));
  if (!o.table.empty() && (!o.table_object.empty() || !o.find.empty()))
    fail("--table and " + std::string(o.table_object.empty() ? "--find" : "--table-object") +
         " are given together: the table is one or the other, C or an object with its look-up\n" + std::string(usage));
  o.header_only = directory.empty() && (!o.header.empty() || !o.find.empty()) && o.table.empty() &&
                  o.table_object.empty() && o.assemblies.empty() &&
                  !o.text && o.record.empty() && !o.check;
  if (o.name.empty() || (directory.empty() && !o.header_only)) fail(usage);
  if (!is_c_identifier(o.name)) fail("--name " + shown(o.name) + " is not a C identifier");
  if (o.header_only) return o;
  if ((o.compress[0] || o.compress[1] || o.compress[2]) && o.record.empty() && !o.check)
    fail("--compress needs --record: the copies are kept beside the record, in <record>.copies");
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
  outputs.insert(outputs.end(), {o.header, o.table, o.table_object, o.find, o.data, o.record});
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
  std::string_view form = record_form;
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
        // A record of objects keyed by stamps holds no hash ("-"): the
        // file's bytes are hashed as new.
        if (rest.substr(blank + 1) != "-") known[file] = {rest.substr(0, blank), rest.substr(blank + 1)};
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

// A copy's bytes for the assembler, as .ascii lines that the assembler
// source includes by a path relative to its own folder: the sources of two
// build folders of one tree are then the same bytes, as their objects are.
// What the preprocessor or the assembler could take for something else (a
// quote, a backslash, a ? of a trigraph) and what is not printable is an
// octal escape; the assembler reads strings about three times as fast as
// .byte lists.
std::string bytes_lines(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 + bytes.size() / 4);
  for (std::size_t at = 0; at < bytes.size(); at += 64) {
    out += ".ascii \"";
    for (std::size_t k = at; k < std::min(bytes.size(), at + 64); ++k) {
      auto b = static_cast<unsigned char>(bytes[k]);
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
        out += static_cast<char>(b);
      } else {
        out += '\\';
        out += static_cast<char>('0' + (b >> 6));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
      }
    }
    out += "\"\n";
  }
  return out;
}

// What the record keeps of the bytes of each hash: the SHA-256 ("-" for
// none yet) and each method's copy: "?" not made yet, "-" not kept, else
// its size. A line "=<hash> <sha256> <gzip> <br> <zstd>" each.
struct Made {
  std::string sha256 = "-";
  std::array<std::string, 3> copy{"?", "?", "?"};
};

std::unordered_map<std::string, Made> made_of(std::string_view record) {
  std::unordered_map<std::string, Made> made;
  for (std::size_t at = 0; at < record.size();) {
    std::size_t end = record.find('\n', at);
    if (end == std::string_view::npos) break;
    std::string_view line = record.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] != '=') continue;
    std::vector<std::string> fields;
    std::istringstream words{std::string(line.substr(1))};
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() != 5) continue;
    Made& m = made[fields[0]];
    m.sha256 = fields[1];
    for (std::size_t method = 0; method < 3; ++method) m.copy[method] = fields[2 + method];
  }
  return made;
}

struct ServeJob {
  const Entry* entry;
  bool sha256;
  std::array<bool, 3> method;
  std::string error, digest;
  std::array<std::string, 3> copy;
};

void serve_job(std::size_t index, void* context) {
  ServeJob& job = (*static_cast<std::vector<ServeJob>*>(context))[index];
  std::string bytes;
  Read read = read_whole(job.entry->path, bytes);
  if (read == Read::not_opened) {
    job.error = "cannot read " + shown(job.entry->path) + ": " + std::strerror(errno);
    return;
  }
  bool failed = read == Read::failed;
  if (failed || bytes.size() != job.entry->size) {
    job.error = "cannot read " + shown(job.entry->path) + (failed ? "" : ": it changed while it was read");
    return;
  }
  if (job.sha256) job.digest = sha256(bytes).hex;
  for (std::size_t method = 0; method < 3; ++method)
    if (job.method[method] && !compress(static_cast<int>(method), bytes, job.copy[method]))
      job.error = "cannot compress " + shown(job.entry->path) + " with " + std::string(method_names[method]);
}

// Each file's digest, type and copies: those of bytes that the record
// knows (by their hash) are taken from it, the rest made over the machine's
// cores. The copies are files of <record>.copies, named by the hash of the
// bytes; those that no file names any more are removed. <made_lines>: what
// the record keeps of them.
std::vector<Served> serve_files(const Options& o, const std::vector<Entry>& entries, std::string_view old_record,
                                std::string& made_lines) {
  std::vector<Served> served(entries.size());
  std::unordered_map<std::string, Made> made = made_of(old_record);
  std::string folder = o.record + ".copies";
  bool lines = !o.assemblies.empty();
  bool copies = o.compress[0] || o.compress[1] || o.compress[2];
  std::error_code error;
  if (copies) fs::create_directories(path_of(folder), error);
  std::vector<ServeJob> jobs;
  std::unordered_map<std::string, Made> now;
  for (const Entry& entry : entries) {
    if (now.count(entry.hash)) continue;
    Made m;
    auto known = made.find(entry.hash);
    ServeJob job{&entry, false, {}, {}, {}, {}};
    if (o.sha256) {
      if (known != made.end() && known->second.sha256.size() == 64) m.sha256 = known->second.sha256;
      else job.sha256 = true;
    }
    for (std::size_t method = 0; method < 3; ++method) {
      if (!o.compress[method]) continue;
      const std::string* was = known != made.end() ? &known->second.copy[method] : nullptr;
      std::string file = folder + "/" + entry.hash + std::string(method_endings[method]);
      // A copy kept is taken again where its file still has its size, and
      // its lines are there for the assembler.
      if (was && *was == "-") {
        m.copy[method] = "-";
      } else if (was && *was != "?" && fs::file_size(path_of(file), error) == std::strtoull(was->c_str(), nullptr, 10) &&
                 !error && (!lines || fs::exists(path_of(file + ".s"), error))) {
        m.copy[method] = *was;
      } else {
        job.method[method] = true;
      }
    }
    now[entry.hash] = m;
    if (job.sha256 || job.method[0] || job.method[1] || job.method[2]) jobs.push_back(job);
  }
  run_parallel(jobs.size(), serve_job, &jobs);
  for (ServeJob& job : jobs) {
    if (!job.error.empty()) fail(job.error);
    Made& m = now[job.entry->hash];
    if (job.sha256) m.sha256 = job.digest;
    for (std::size_t method = 0; method < 3; ++method) {
      if (!job.method[method]) continue;
      std::string file = folder + "/" + job.entry->hash + std::string(method_endings[method]);
      if (worth_keeping(job.copy[method].size(), job.entry->size)) {
        write_changed(file, job.copy[method]);
        if (lines) write_changed(file + ".s", bytes_lines(job.copy[method]));
        m.copy[method] = std::to_string(job.copy[method].size());
      } else {
        m.copy[method] = "-";
      }
    }
  }
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Made& m = now[entries[i].hash];
    Served& s = served[i];
    if (o.sha256) s.sha256 = m.sha256;
    if (o.mime) s.mime = media_type(entries[i].key, o.mime_types);
    for (std::size_t method = 0; method < 3; ++method) {
      if (!o.compress[method] || m.copy[method] == "-") continue;
      std::string name = entries[i].hash + std::string(method_endings[method]);
      s.kept[method] = true;
      s.copy_size[method] = std::strtoull(m.copy[method].c_str(), nullptr, 10);
      s.copy_path[method] = folder + "/" + name;
      kept.push_back(name);
      if (lines) kept.push_back(name + ".s");
    }
  }
  for (const Entry& entry : entries) {
    auto found = now.find(entry.hash);
    if (found == now.end()) continue;
    const Made& m = found->second;
    made_lines += "=" + entry.hash + " " + m.sha256 + " " + m.copy[0] + " " + m.copy[1] + " " + m.copy[2] + "\n";
    now.erase(found);
  }
  if (copies) {
    std::sort(kept.begin(), kept.end());
    std::vector<fs::path> stale;
    for (const auto& item : fs::directory_iterator(path_of(folder), error)) {
      std::string name = bytes_of(item.path().filename());
      if (!std::binary_search(kept.begin(), kept.end(), name)) stale.push_back(item.path());
    }
    for (const auto& path : stale) fs::remove(path, error);
  }
  return served;
}

}  // namespace

int write_set(const std::vector<std::string>& arguments, const char* program) {
  failing_program = program;
  Options o = parse(arguments);
  // The header alone, which the configure writes: the target's sources
  // include it, and their compiles need wait for no scan.
  if (o.header_only) {
    if (!o.header.empty()) write_changed(o.header, header_text(o));
    if (!o.find.empty()) write_changed(o.find, find_text(o));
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
  // The objects of a set that keeps no copies are written from the files
  // themselves, and a part's is written again wherever a stamp of its files
  // is new: the writer keeps the old object where the bytes come out the
  // same, so a file touched relinks nothing all the same, and no file needs
  // a hash, nor an open, here.
  bool by_stamp = o.object_target && !o.serving() && !o.check;
  if (by_stamp)
    for (Entry& entry : entries) entry.hash = "-";
  else
    hash_new_files(entries, old_record, !o.check);
  if (o.check) {
    // The count and the bytes, of which the configure makes the number of
    // assembler sources.
    std::uint64_t bytes = 0;
    for (const auto& entry : entries) bytes += entry.size;
    std::printf("%zu %llu\n", entries.size(), static_cast<unsigned long long>(bytes));
    return 0;
  }

  std::string made_lines;
  std::vector<Served> served = o.serving() ? serve_files(o, entries, old_record, made_lines) : std::vector<Served>();

  // The record: the options that shape the outputs, and each file's key,
  // path, stamp and hash, each name with its length, as names may hold any
  // byte. The first line names the form of the outputs: a scanner that
  // writes them otherwise has another, and writes them again.
  std::string shape = o.name + '\n' + (o.is_const ? "1 " : "0 ") + std::to_string(o.align) + (o.text ? " 1\n" : " 0\n") +
                      o.header + '\n' + o.table + '\n' + o.data + '\n';
  for (const auto& assembly : o.assemblies) shape += assembly + '\n';
  if (!o.table_object.empty()) shape += "table object " + o.table_object + '\n' + o.find + '\n';
  if (o.object_target) shape += "object " + std::string(o.object_target->name) + '\n';
  if (o.serving()) {
    shape += std::string("serve") + (o.sha256 ? " hash" : "") + (o.mime ? " mime" : "");
    for (std::size_t method = 0; method < 3; ++method)
      if (o.compress[method]) shape += " " + std::string(method_names[method]);
    for (const auto& [extension, type] : o.mime_types) shape += " " + extension + "=" + type;
    shape += '\n';
  }
  std::string new_record = std::string(record_form) + std::to_string(shape.size()) + ' ' + shape + '\n';
  new_record.reserve(new_record.size() + entries.size() * 128);
  // Where each file's line starts, and where the last ends.
  std::vector<std::size_t> line_at;
  line_at.reserve(entries.size() + 1);
  for (const auto& entry : entries) {
    line_at.push_back(new_record.size());
    new_record.append(std::to_string(entry.key.size())).append(1, ' ').append(entry.key).append(1, ' ');
    new_record.append(std::to_string(entry.path.size())).append(1, ' ').append(entry.path).append(1, ' ');
    new_record.append(entry.stamp).append(1, ' ').append(entry.hash).append(1, '\n');
  }
  line_at.push_back(new_record.size());
  new_record += made_lines;
  // With objects, a line of each part after the files': the hash of what
  // its object is made from (the format, the array's symbol, CONST and
  // ALIGN, and each piece's path and size, with its file's hash, or its
  // stamp where the parts go by stamps), each field with its length. A part
  // whose line the last record has is the object it was, and is not
  // written again: an object is as big as its files.
  std::vector<std::size_t> parts = parts_of(entries, o.assemblies.size(), served);
  std::vector<std::string> part_lines;
  if (o.object_target) {
    // The fields of each part in one string, hashed once: a call of the
    // hash for each small field costs more than its bytes. Where the parts
    // go by stamps, its files' fields are their lines of the record (key,
    // path, stamp, which starts with the size, and hash), one run of it, as
    // a part takes files that follow one another.
    std::vector<std::string> made_from(o.assemblies.size());
    auto add = [](std::string& into, std::string_view field) {
      into.append(std::to_string(field.size())).append(1, ' ').append(field);
    };
    for (std::size_t part = 0; part < made_from.size(); ++part) {
      add(made_from[part], o.object_target->name);
      add(made_from[part], bytes_symbol(o, part));
      add(made_from[part], (o.is_const ? "const " : "") + std::to_string(o.align));
    }
    std::vector<std::pair<std::size_t, std::size_t>> lines_of(made_from.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
      if (by_stamp) {
        auto& [first, end] = lines_of[parts[index]];
        if (first == end) first = line_at[index];
        end = line_at[index + 1];
        continue;
      }
      std::string& into = made_from[parts[index]];
      add(into, entries[index].hash);
      for (const Piece& piece : pieces_of(entries[index], served, index)) {
        add(into, *piece.path);
        add(into, std::to_string(piece.size));
      }
    }
    for (std::size_t part = 0; part < made_from.size(); ++part) {
      auto [first, end] = lines_of[part];
      add(made_from[part], std::string_view(new_record).substr(first, end - first));
      XXH128_canonical_t canonical;
      XXH128_canonicalFromHash(&canonical, XXH3_128bits(made_from[part].data(), made_from[part].size()));
      std::string line = "part " + std::to_string(part) + ' ';
      for (unsigned char byte : canonical.digest) line += "0123456789abcdef"[byte >> 4], line += "0123456789abcdef"[byte & 15];
      part_lines.push_back(line + '\n');
      new_record += part_lines.back();
    }
  }
  bool outputs = true;
  std::vector<std::string> all = o.assemblies;
  all.insert(all.end(), {o.header, o.table, o.table_object, o.find, o.data});
  for (const std::string& output : all) {
    if (!output.empty() && !fs::exists(path_of(output), error)) outputs = false;
  }
  if (exists && old_record == new_record && outputs) return 0;

  // The record goes first, so that a run that fails after it wrote
  // anything leaves no record that says the outputs are current.
  if (!o.record.empty()) fs::remove(path_of(o.record), error);
  if (!o.header.empty()) write_changed(o.header, header_text(o));
  if (!o.table.empty()) write_changed(o.table, table_text(o, entries, served));
  if (!o.table_object.empty()) write_object(*o.object_target, table_object(o, entries, served), o.table_object);
  if (!o.find.empty()) write_changed(o.find, find_text(o));
  PartJobs jobs{o, entries, parts, served, {}};
  for (std::size_t part = 0; part < o.assemblies.size(); ++part) {
    if (!o.object_target) {
      write_changed(o.assemblies[part], assembly_text(o, entries, parts, part, served));
    } else if (old_record.find('\n' + part_lines[part]) == std::string::npos ||
               !fs::exists(path_of(o.assemblies[part]), error)) {
      jobs.parts_written.push_back(part);
    }
  }
  // Side by side, as the assembler sources are assembled.
  run_parallel(jobs.parts_written.size(), write_part, &jobs);
  if (!o.data.empty()) write_changed(o.data, data_text(o, entries, served));
  // The record is written each time it differs: it holds the stamps that
  // say which files need no new hash.
  if (!o.record.empty()) write_changed(o.record, new_record);
  return 0;
}
