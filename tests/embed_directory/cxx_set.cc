// The set cxx_tree through the C++ helpers, printed as c_set prints its set: range-for, the
// views of a file, the string_view look-up, which finds each path and no path that no file has
// (one longer, that sorts between two keys, one shorter); the files below each folder, which
// must be those whose paths start with it, in their order, the same with a / at the end, and
// none below a file; what HASH, MIME and COMPRESS made of each, where they were given; the
// immediate entries of a few folders; and the views of one file of dolvenix_embed. Built as C++20 (cxx_set) and
// as C++17 (cxx17_set, without <span>, over sets of its own), with the library's assertions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#if __cplusplus >= 202002L
#include <span>

#include "cxx_tree.h"
#include "cxx_single.h"
#else
#include "cxx17_tree.h"
#include "cxx17_single.h"
#define cxx_tree cxx17_tree
#define cxx_tree_count cxx17_tree_count
#define cxx_tree_find cxx17_tree_find
#define cxx_tree_info cxx17_tree_info
#define cxx_single cxx17_single
#define cxx_single_size cxx17_single_size
#endif
#include "../embed_consumer/checksum.h"

namespace {

const dolvenix::files all(cxx_tree, cxx_tree_count);

// The file whose path is <key>, found the slow way.
const dolvenix_file *held(std::string_view key) {
  for (const dolvenix_file &file : all)
    if (dolvenix::path(file) == key) return &file;
  return nullptr;
}

int check(std::string_view key) {
  const dolvenix_file *expected = held(key);
  if (all.find(key) != expected || cxx_tree_find(key) != expected) {
    std::printf("the look-up of %.*s is wrong\n", static_cast<int>(key.size()), key.data());
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  int failures = 0;
  for (const dolvenix_file &file : all) {
    for (char c : dolvenix::path(file)) std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
#if __cplusplus >= 202002L
    std::span<const std::byte> bytes = dolvenix::bytes(file);
    const char *data = reinterpret_cast<const char *>(bytes.data());
#else
    std::string_view bytes = dolvenix::text(file);
    const char *data = bytes.data();
#endif
    std::printf(" %zu %08lx\n", bytes.size(), static_cast<unsigned long>(fnv1a32(data, bytes.size())));
    if (dolvenix::text(file).size() != file.size || cxx_tree_find(dolvenix::path(file)) != &file
        || all.find(dolvenix::path(file)) != &file) {
      std::printf("not found\n");
      ++failures;
    }
    if (const dolvenix_file_info *info = cxx_tree_info(&file)) {
      auto shown = [](std::string_view text) { return text.empty() ? std::string("-") : std::string(text); };
      std::printf("info %s %s %s", shown(dolvenix::etag(info)).c_str(), shown(dolvenix::integrity(info)).c_str(),
                  shown(dolvenix::mime(info)).c_str());
      for (int method = 0; method < DOLVENIX_ENCODINGS; ++method) std::printf(" %zu", dolvenix::encoded(info, method).size());
      std::printf("\n");
    }
    std::string_view path = dolvenix::path(file);
    failures += check(std::string(path) + "x") + check(path.substr(0, path.size() - 1));
    if (!all.below(path).empty()) {
      std::printf("files below the file %.*s\n", static_cast<int>(path.size()), path.data());
      ++failures;
    }
    // Every folder above the file: its files are the range of the paths below it.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      std::string_view folder = path.substr(0, slash);
      dolvenix::files below = all.below(folder);
      dolvenix::files slashed = all.below(path.substr(0, slash + 1));
      std::size_t expected = 0;
      for (const dolvenix_file &other : all) {
        std::string_view p = dolvenix::path(other);
        if (p.size() > folder.size() && p.substr(0, folder.size()) == folder && p[folder.size()] == '/') ++expected;
      }
      bool inside = !below.empty() && slashed.begin() == below.begin() && slashed.end() == below.end();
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
  if (cxx_tree_find(std::string_view("no such file")) != nullptr || all.find("abcd") != nullptr
      || all.below("no such folder").size() != 0 || all.below("").size() != all.size()
      || all.below("/").size() != all.size()) {
    std::printf("found an absent path\n");
    ++failures;
  }
  for (std::string_view name : {"", "nested", "names/", "icons", "nested/deeper", "a", "zz"}) {
    std::printf("folder %.*s:", static_cast<int>(name.size()), name.data());
    for (dolvenix::folder_entry entry : dolvenix::folder(cxx_tree, cxx_tree_count, name)) {
      std::printf(" ");
      for (char c : entry.name) std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      if (entry.is_folder()) std::printf("/");
    }
    std::printf("\n");
  }
#if __cplusplus >= 202002L
  std::span<const std::byte> single = dolvenix::bytes(cxx_single, cxx_single_size);
#else
  std::string_view single = dolvenix::text(cxx_single, cxx_single_size);
#endif
  std::string_view single_text = dolvenix::text(cxx_single, cxx_single_size);
  std::printf("single %zu %.*s\n", single.size(), static_cast<int>(single_text.size()), single_text.data());
  return failures != 0;
}
