/* Prints each file of the set tree: its path in hex, its size and FNV-1a checksum, and what
   HASH, MIME and COMPRESS made of it where they were given; checks that tree_find and
   tree_find_cstr find every path, and no path that no file has: one longer, a prefix, one in
   another case; prints the immediate entries of a few folders, then the second set's paths and
   the dolvenix_embed file's size. Built
   into a shared library with SETS_SHARED, where a program calls sets_main. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tree.h"
#include "second.h"
#include "single.h"
#include "../embed_consumer/checksum.h"

static int held(const char *path, size_t size) {
  size_t i;
  for (i = 0; i < tree_count; ++i) {
    if (tree[i].path_size == size && memcmp(tree[i].path, path, size) == 0) return 1;
  }
  return 0;
}

/* A path that no file has is not found; one that another file has is that file. */
static int check(const char *path, size_t size) {
  const struct dolvenix_file *found = tree_find(path, size);
  if (held(path, size) ? found == NULL || found->path_size != size || memcmp(found->path, path, size) != 0
                       : found != NULL) {
    printf("the look-up of a changed path is wrong\n");
    return 1;
  }
  return 0;
}

#ifdef SETS_SHARED
int sets_main(void);
int sets_main(void) {
#else
int main(void) {
#endif
  size_t i, j;
  int failures = 0;
  static char changed[65536];
  static const char *const folders[] = {"", "nested", "names/", "icons", "nested/deeper", "a", "zz"};
  for (i = 0; i < tree_count; ++i) {
    const struct dolvenix_file *file = &tree[i];
    for (j = 0; j < file->path_size; ++j) printf("%02x", (unsigned)(unsigned char)file->path[j]);
    printf(" %lu %08lx\n", (unsigned long)file->size, fnv1a32(file->data, file->size));
    if (file->data[file->size] != 0 || file->path[file->path_size] != 0) printf("no final 0\n");
    if ((uintptr_t)file->data % SET_ALIGN != 0) printf("misaligned\n");
    if (tree_find(file->path, file->path_size) != file || tree_find_cstr(file->path) != file)
      printf("not found\n");
    if (tree_info(file)) {
      const struct dolvenix_file_info *info = tree_info(file);
      printf("info %s %s %s", info->etag ? info->etag : "-", info->integrity ? info->integrity : "-",
             info->mime ? info->mime : "-");
      if (info->mime && strlen(info->mime) != info->mime_size) printf(" mime_size");
      for (j = 0; j < DOLVENIX_ENCODINGS; ++j) {
        printf(" %lu", (unsigned long)info->encodings[j].size);
        if ((info->encodings[j].data == NULL) != (info->encodings[j].size == 0)) printf(" absent?");
        else if (info->encodings[j].data && info->encodings[j].data[info->encodings[j].size] != 0) printf(" no final 0");
      }
      printf("\n");
    }
    memcpy(changed, file->path, file->path_size);
    changed[file->path_size] = 'x';
    failures += check(changed, file->path_size + 1);
    failures += check(changed, file->path_size - 1);
    for (j = 0; j < file->path_size; ++j) {
      char c = changed[j];
      if (c >= 'a' && c <= 'z') changed[j] = (char)(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') changed[j] = (char)(c - 'A' + 'a');
    }
    failures += check(changed, file->path_size);
  }
  if (tree_find("", 0) != NULL || tree_find("no such file", 12) != NULL || tree_find("abcd", 4) != NULL)
    printf("found an absent path\n");
  for (i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
    struct dolvenix_folder folder = dolvenix_folder_first(tree, tree_count, folders[i], strlen(folders[i]));
    struct dolvenix_folder_entry entry;
    printf("folder %s:", folders[i]);
    while (dolvenix_folder_next(&folder, &entry)) {
      printf(" ");
      for (j = 0; j < entry.name_size; ++j) printf("%02x", (unsigned)(unsigned char)entry.name[j]);
      if (entry.file == NULL) printf("/");
    }
    printf("\n");
  }
  printf("second");
  for (i = 0; i < second_count; ++i) printf(" %s", second[i].path);
  printf("\nsingle %lu\n", (unsigned long)single_size);
  return failures != 0;
}
