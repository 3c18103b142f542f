/* dolvenix_directory.h: the file of a set that dolvenix_embed_directory (or
   dolvenix-directory) embeds, for C (C99 on) and C++. Each set's header,
   "<set>.h", includes this one and declares, with C linkage:

     extern const struct dolvenix_file <set>[];   sorted by path, bytewise
     extern const size_t <set>_count;
     const struct dolvenix_file *<set>_find(const char *path, size_t path_size);

   <set>_find is a binary search, NULL where no file has the path. The files
   below a folder are one range of the sorted table: those whose path starts
   with the folder and a /. In C++, namespace dolvenix has views of a file
   and of a set (below); nothing here allocates. */
#ifndef DOLVENIX_DIRECTORY_H
#define DOLVENIX_DIRECTORY_H

#include <stddef.h>

/* path and data are each followed by a 0 that path_size and size do not
   count; an empty file has size 0 and a valid data. */
struct dolvenix_file {
  const char *path;
  size_t path_size;
  const char *data;
  size_t size;
};

#if defined(__cplusplus) && (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#define DOLVENIX_DIRECTORY_CXX17_ 1
#else
#define DOLVENIX_DIRECTORY_CXX17_ 0
#endif

#if DOLVENIX_DIRECTORY_CXX17_
#include <string_view>
#if defined(__has_include)
#if __has_include(<span>) && (__cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L))
#include <span>
#endif
#endif

/* The views need C++17, and are views of a C array: clang's -Weverything
   would report both, in every file that includes this one. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc++98-compat"
#if __has_warning("-Wunsafe-buffer-usage")
#pragma clang diagnostic ignored "-Wunsafe-buffer-usage"
#endif
#if __has_warning("-Wunsafe-buffer-usage-in-container")
#pragma clang diagnostic ignored "-Wunsafe-buffer-usage-in-container"
#endif
#endif
/* Each library or program keeps its own copy of the functions below, where
   they are not inlined: exported, they would be bound to the first library's,
   which may have been built against another version of this header. The
   class itself keeps the default visibility, so that a class of the program
   may hold one without a warning. */
#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))
#define DOLVENIX_DIRECTORY_LOCAL_ __attribute__((visibility("hidden")))
#else
#define DOLVENIX_DIRECTORY_LOCAL_
#endif
namespace dolvenix {

DOLVENIX_DIRECTORY_LOCAL_ inline std::string_view path(const dolvenix_file &file) noexcept {
  return std::string_view(file.path, file.path_size);
}

DOLVENIX_DIRECTORY_LOCAL_ inline std::string_view text(const dolvenix_file &file) noexcept {
  return std::string_view(file.data, file.size);
}

#if defined(__cpp_lib_span)
DOLVENIX_DIRECTORY_LOCAL_ inline std::span<const std::byte> bytes(const dolvenix_file &file) noexcept {
  return std::span<const std::byte>(reinterpret_cast<const std::byte *>(file.data), file.size);
}
#endif

/* The files of a set, or a range of them: for range-for, and for the files
   below a folder.
     for (const dolvenix_file &file : dolvenix::files(assets, assets_count)) ...
     for (const dolvenix_file &file : dolvenix::files(assets, assets_count).below("icons")) ... */
class files {
 public:
  DOLVENIX_DIRECTORY_LOCAL_ constexpr files(const dolvenix_file *first, size_t count) noexcept : first_(first), last_(first + count) {}
  DOLVENIX_DIRECTORY_LOCAL_ constexpr const dolvenix_file *begin() const noexcept { return first_; }
  DOLVENIX_DIRECTORY_LOCAL_ constexpr const dolvenix_file *end() const noexcept { return last_; }
  DOLVENIX_DIRECTORY_LOCAL_ constexpr size_t size() const noexcept { return static_cast<size_t>(last_ - first_); }
  DOLVENIX_DIRECTORY_LOCAL_ constexpr bool empty() const noexcept { return first_ == last_; }
  DOLVENIX_DIRECTORY_LOCAL_ constexpr const dolvenix_file &operator[](size_t i) const noexcept { return first_[i]; }

  /* The file of <key>, or nullptr. */
  DOLVENIX_DIRECTORY_LOCAL_ const dolvenix_file *find(std::string_view key) const noexcept {
    const dolvenix_file *at = first_not_below(key, false);
    return at != last_ && path(*at) == key ? at : nullptr;
  }

  /* The files whose path starts with <folder>/ (a / at its end is one), in
     their order: a range of the sorted table. The empty folder is all. */
  DOLVENIX_DIRECTORY_LOCAL_ files below(std::string_view folder) const noexcept {
    if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty()) return *this;
    const dolvenix_file *first = first_not_below(folder, true);
    const dolvenix_file *last = first;
    /* "a/" sorts before every other path that starts with it: the range
       ends at the first that does not start with it. */
    size_t low = 0, high = static_cast<size_t>(last_ - first);
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      if (in(path(first[middle]), folder)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    last = first + low;
    return files(first, static_cast<size_t>(last - first));
  }

 private:
  DOLVENIX_DIRECTORY_LOCAL_ static bool in(std::string_view path, std::string_view folder) noexcept {
    return path.size() > folder.size() && path[folder.size()] == '/' &&
           path.substr(0, folder.size()) == folder;
  }

  /* The first file not before <key> (with <slash>, not before <key>/). */
  DOLVENIX_DIRECTORY_LOCAL_ const dolvenix_file *first_not_below(std::string_view key, bool slash) const noexcept {
    size_t low = 0, high = size();
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      std::string_view p = path(first_[middle]);
      bool before;
      if (slash) {
        std::string_view head = p.substr(0, key.size() + 1);
        int order = head.substr(0, key.size()).compare(key);
        before = order < 0 || (order == 0 && (head.size() <= key.size() || static_cast<unsigned char>(head[key.size()]) < '/'));
      } else {
        before = p.compare(key) < 0;
      }
      if (before) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return first_ + low;
  }

  const dolvenix_file *first_;
  const dolvenix_file *last_;
};

}  /* namespace dolvenix */
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#endif

#endif
