/* dolvenix_directory.h: the file of a set that dolvenix_embed_directory (or
   dolvenix-directory) embeds, for C (C99 on) and C++. Each set's header,
   "<set>.h", includes this one and declares, with C linkage:

     extern const struct dolvenix_file <set>[];   sorted by path, bytewise
     extern const size_t <set>_count;
     const struct dolvenix_file *<set>_find(const char *path, size_t path_size);
     const struct dolvenix_file *<set>_find_cstr(const char *path);   0-terminated
     const struct dolvenix_file_info *<set>_info(const struct dolvenix_file *file);

   <set>_find looks the path up in a hash table of the set's table,
   NULL where no file has the path. The files below a folder are one range
   of the sorted table: those whose path starts with the folder and a /;
   dolvenix_folder_first and dolvenix_folder_next give a folder's immediate
   entries. <set>_info is what HASH, MIME and COMPRESS made of a file (NULL
   for a set made without them). In C++, namespace dolvenix has views of a
   file, of a set and of a folder (below); nothing here allocates. */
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

/* The functions below index a C array and, in C++, are C: clang's
   -Weverything would report both in every file that includes this one. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wold-style-cast"
#pragma clang diagnostic ignored "-Wpadded"
#if __has_warning("-Wunsafe-buffer-usage")
#pragma clang diagnostic ignored "-Wunsafe-buffer-usage"
#endif
#if __has_warning("-Wzero-as-null-pointer-constant")
#pragma clang diagnostic ignored "-Wzero-as-null-pointer-constant"
#endif
#endif

/* A copy of a file's bytes compressed at build time: data NULL and size 0
   where there is none (the method was not asked for, or saved less than
   5 %). data is followed by a 0 that size does not count. */
struct dolvenix_encoding {
  const char *data;
  size_t size;
};

/* The index of each method in dolvenix_file_info's encodings, and its
   Content-Encoding token. */
enum { DOLVENIX_GZIP, DOLVENIX_BR, DOLVENIX_ZSTD, DOLVENIX_ENCODINGS };

/* What HASH, MIME and COMPRESS give a file; NULL and 0 where absent.
   etag: the strong ETag, '"', the SHA-256 of the bytes in 64 lowercase hex
   digits, '"' (66 characters); integrity: "sha256-" and the digest's base64
   (51 characters); mime: the media type, mime_size its length. Each is
   0-terminated. */
struct dolvenix_file_info {
  const char *etag;
  const char *integrity;
  const char *mime;
  size_t mime_size;
  struct dolvenix_encoding encodings[DOLVENIX_ENCODINGS];
};

/* The immediate entries of a folder of a set: each file in it and each
   sub-folder once, in the table's order.
     struct dolvenix_folder folder = dolvenix_folder_first(assets, assets_count, "icons", 5);
     struct dolvenix_folder_entry entry;
     while (dolvenix_folder_next(&folder, &entry)) ...
   entry.name is the name within the folder (not 0-terminated for a
   sub-folder); entry.file the file, NULL for a sub-folder. The folder ""
   is the set's top; a / at the folder's end is one. */
struct dolvenix_folder {
  const struct dolvenix_file *first;
  size_t count, skip, at;
};

struct dolvenix_folder_entry {
  const char *name;
  size_t name_size;
  const struct dolvenix_file *file;
};

/* Whether <file>'s path starts with the <size> bytes of <prefix>. */
static inline int dolvenix_starts_with_(const struct dolvenix_file *file, const char *prefix, size_t size) {
  size_t i;
  if (file->path_size < size) return 0;
  for (i = 0; i < size; ++i)
    if (file->path[i] != prefix[i]) return 0;
  return 1;
}

/* The first of <files>[low, high) whose path does not start with the
   <size> bytes of <prefix>, where those that do are one run from low. */
static inline size_t dolvenix_run_end_(const struct dolvenix_file *files, size_t low, size_t high, const char *prefix,
                                       size_t size) {
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (dolvenix_starts_with_(&files[middle], prefix, size)) low = middle + 1; else high = middle;
  }
  return low;
}

static inline struct dolvenix_folder dolvenix_folder_first(const struct dolvenix_file *files, size_t count,
                                                           const char *folder, size_t folder_size) {
  struct dolvenix_folder result;
  size_t low = 0, high = count;
  if (folder_size > 0 && folder[folder_size - 1] == '/') --folder_size;
  result.at = 0;
  if (folder_size == 0) {
    result.first = files;
    result.count = count;
    result.skip = 0;
    return result;
  }
  /* The first path not before <folder>/: <folder> and a / compared with
     each path's first bytes. */
  while (low < high) {
    size_t middle = low + (high - low) / 2, i;
    const struct dolvenix_file *file = &files[middle];
    int order = 0;
    for (i = 0; i <= folder_size && order == 0; ++i) {
      unsigned char want = i < folder_size ? (unsigned char)folder[i] : (unsigned char)'/';
      if (i == file->path_size) order = -1;
      else if ((unsigned char)file->path[i] != want) order = (unsigned char)file->path[i] < want ? -1 : 1;
    }
    if (order < 0) low = middle + 1; else high = middle;
  }
  result.first = files + low;
  result.skip = folder_size + 1;
  result.count = 0;
  /* Those that start with <folder>/ are one run from here. */
  if (low < count && files[low].path_size > folder_size && files[low].path[folder_size] == '/' &&
      dolvenix_starts_with_(&files[low], folder, folder_size))
    result.count = dolvenix_run_end_(files, low, count, files[low].path, folder_size + 1) - low;
  return result;
}

static inline int dolvenix_folder_next(struct dolvenix_folder *folder, struct dolvenix_folder_entry *entry) {
  const struct dolvenix_file *file;
  size_t i;
  if (folder->at >= folder->count) return 0;
  file = &folder->first[folder->at];
  entry->name = file->path + folder->skip;
  for (i = folder->skip; i < file->path_size && file->path[i] != '/'; ++i) {
  }
  entry->name_size = i - folder->skip;
  if (i == file->path_size) {
    entry->file = file;
    ++folder->at;
  } else {
    /* A sub-folder: its files are one run, skipped whole. */
    entry->file = NULL;
    folder->at = dolvenix_run_end_(folder->first, folder->at + 1, folder->count, file->path, i + 1);
  }
  return 1;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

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
#pragma clang diagnostic ignored "-Wpadded"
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

/* What HASH, MIME and COMPRESS made of a file (info from <set>_info, NULL
   too): empty where absent.
     response.set_header("ETag", dolvenix::etag(tree_info(file))); */
DOLVENIX_DIRECTORY_LOCAL_ inline std::string_view etag(const dolvenix_file_info *info) noexcept {
  return info && info->etag ? std::string_view(info->etag, 66) : std::string_view();
}

DOLVENIX_DIRECTORY_LOCAL_ inline std::string_view integrity(const dolvenix_file_info *info) noexcept {
  return info && info->integrity ? std::string_view(info->integrity, 51) : std::string_view();
}

DOLVENIX_DIRECTORY_LOCAL_ inline std::string_view mime(const dolvenix_file_info *info) noexcept {
  return info && info->mime ? std::string_view(info->mime, info->mime_size) : std::string_view();
}

/* The copy of <method> (DOLVENIX_GZIP, DOLVENIX_BR, DOLVENIX_ZSTD), empty
   where none was kept. */
DOLVENIX_DIRECTORY_LOCAL_ inline std::string_view encoded(const dolvenix_file_info *info, int method) noexcept {
  if (!info || method < 0 || method >= DOLVENIX_ENCODINGS || !info->encodings[method].data) return std::string_view();
  return std::string_view(info->encodings[method].data, info->encodings[method].size);
}

#if defined(__cpp_lib_span)
DOLVENIX_DIRECTORY_LOCAL_ inline std::span<const std::byte> encoding(const dolvenix_file_info *info, int method) noexcept {
  std::string_view copy = encoded(info, method);
  return std::span<const std::byte>(reinterpret_cast<const std::byte *>(copy.data()), copy.size());
}
#endif

/* An immediate entry of a folder: a file, or a sub-folder (file nullptr). */
struct folder_entry {
  std::string_view name;
  const dolvenix_file *file;
  DOLVENIX_DIRECTORY_LOCAL_ constexpr bool is_folder() const noexcept { return file == nullptr; }
};

/* The immediate entries of a folder, each sub-folder once:
     for (dolvenix::folder_entry entry : dolvenix::folder(assets, assets_count, "icons")) ... */
class folder {
 public:
  class iterator {
   public:
    DOLVENIX_DIRECTORY_LOCAL_ iterator() noexcept : state_(), entry_(), done_(true) {}
    DOLVENIX_DIRECTORY_LOCAL_ explicit iterator(const dolvenix_folder &state) noexcept : state_(state), entry_(), done_(false) {
      ++*this;
    }
    DOLVENIX_DIRECTORY_LOCAL_ folder_entry operator*() const noexcept {
      return folder_entry{std::string_view(entry_.name, entry_.name_size), entry_.file};
    }
    DOLVENIX_DIRECTORY_LOCAL_ iterator &operator++() noexcept {
      done_ = !dolvenix_folder_next(&state_, &entry_);
      return *this;
    }
    DOLVENIX_DIRECTORY_LOCAL_ bool operator==(const iterator &other) const noexcept { return done_ && other.done_; }
    DOLVENIX_DIRECTORY_LOCAL_ bool operator!=(const iterator &other) const noexcept { return !(*this == other); }

   private:
    dolvenix_folder state_;
    dolvenix_folder_entry entry_;
    bool done_;
  };

  DOLVENIX_DIRECTORY_LOCAL_ folder(const dolvenix_file *first, size_t count, std::string_view name) noexcept
      : state_(dolvenix_folder_first(first, count, name.data(), name.size())) {}
  DOLVENIX_DIRECTORY_LOCAL_ iterator begin() const noexcept { return iterator(state_); }
  DOLVENIX_DIRECTORY_LOCAL_ iterator end() const noexcept { return iterator(); }

 private:
  dolvenix_folder state_;
};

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
