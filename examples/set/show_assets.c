/* Prints the files of the set assets. Without arguments: the path and size
   of each file, in the set's order. With paths: the bytes of each file,
   looked up by its path below the folder, or a message for a path that the
   set does not hold. */
#include <stdio.h>
#include <string.h>

#include "assets.h"

int main(int argc, char **argv)
{
    size_t n;
    int i;

    if (argc < 2) {
        for (n = 0; n < assets_count; ++n) {
            /* path_size, not the 0 after it: a file's name may hold any byte. */
            fwrite(assets[n].path, 1, assets[n].path_size, stdout);
            printf(" %lu\n", (unsigned long)assets[n].size);
        }
    }
    for (i = 1; i < argc; ++i) {
        const struct dolvenix_file *file = assets_find(argv[i], strlen(argv[i]));
        if (file == NULL) {
            fprintf(stderr, "show_assets: no file %s in the set\n", argv[i]);
            return 1;
        }
        fwrite(file->data, 1, file->size, stdout);
    }
    return fflush(stdout) != 0 || ferror(stdout) ? 1 : 0;
}
