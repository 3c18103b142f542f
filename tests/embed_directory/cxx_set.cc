// The set cxx_tree through the C++ helpers, printed as c_set prints its set: range-for, the
// views of a file, the string_view look-up; and the files below each folder, which must be
// those whose paths start with it, in their order; and the views of one file of
// dolvenix_embed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "cxx_tree.h"
#include "cxx_single.h"
#include "../embed_consumer/checksum.h"

int main() {
  const dolvenix::files all(cxx_tree, cxx_tree_count);
  int failures = 0;
  for (const dolvenix_file &file : all) {
    for (char c : dolvenix::path(file)) std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    std::span<const std::byte> bytes = dolvenix::bytes(file);
    std::printf(" %zu %08lx\n", bytes.size(),
                static_cast<unsigned long>(fnv1a32(reinterpret_cast<const char *>(bytes.data()), bytes.size())));
    if (dolvenix::text(file).size() != file.size || cxx_tree_find(dolvenix::path(file)) != &file
        || all.find(dolvenix::path(file)) != &file) {
      std::printf("not found\n");
      ++failures;
    }
    // Every folder above the file: its files are the range of the paths below it.
    std::string_view path = dolvenix::path(file);
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      std::string_view folder = path.substr(0, slash);
      dolvenix::files below = all.below(folder);
      std::size_t expected = 0;
      for (const dolvenix_file &other : all) {
        std::string_view p = dolvenix::path(other);
        if (p.size() > folder.size() && p.substr(0, folder.size()) == folder && p[folder.size()] == '/') ++expected;
      }
      bool inside = !below.empty();
      for (const dolvenix_file &other : below) {
        std::string_view p = dolvenix::path(other);
        inside = inside && p.size() > folder.size() && p.substr(0, folder.size()) == folder && p[folder.size()] == '/';
      }
      if (below.size() != expected || !inside) {
        std::printf("below %.*s: %zu files, not %zu\n", static_cast<int>(folder.size()), folder.data(), below.size(), expected);
        ++failures;
      }
    }
  }
  if (cxx_tree_find(std::string_view("no such file")) != nullptr || all.below("no such folder").size() != 0
      || all.below("").size() != all.size()) {
    std::printf("found an absent path\n");
    ++failures;
  }
  std::span<const std::byte> single = dolvenix::bytes(cxx_single, cxx_single_size);
  std::string_view single_text = dolvenix::text(cxx_single, cxx_single_size);
  std::printf("single %zu %.*s\n", single.size(), static_cast<int>(single_text.size()), single_text.data());
  return failures != 0;
}
