/* Writes the bytes of the array named by the argument to standard output,
   once it has checked the array's alignment and its final 0, and, for an
   array that is not CONST, written each byte back into it: a writable array
   placed in read-only data stops the program there. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "large_page.h"
#include "large_table.h"
#include "large_vector.h"
#include "page.h"
#include "table.h"
#include "vector.h"

struct array {
    const char *name;
    const char *bytes;
    char *writable;
    size_t size;
    uintptr_t alignment;
};

int main(int argc, char **argv)
{
    const struct array arrays[] = {
        {"page", page, NULL, page_size, 4096},
        {"table", table, NULL, table_size, 1},
        {"vector", vector, vector, vector_size, 64},
        {"large_page", large_page, NULL, large_page_size, 4096},
        {"large_table", large_table, NULL, large_table_size, 1},
        {"large_vector", large_vector, large_vector, large_vector_size, 64},
    };
    size_t i;

    for (i = 0; i < sizeof arrays / sizeof arrays[0]; ++i) {
        const struct array *a = &arrays[i];
        if (argc != 2 || strcmp(argv[1], a->name) != 0)
            continue;
        if ((uintptr_t)a->bytes % a->alignment != 0) {
            fprintf(stderr, "%s is at %p, not a multiple of %lu\n", a->name,
                    (const void *)a->bytes, (unsigned long)a->alignment);
            return 1;
        }
        if (a->bytes[a->size] != 0) {
            fprintf(stderr, "%s has no final 0\n", a->name);
            return 1;
        }
        if (a->writable != NULL) {
            volatile char *byte = a->writable;
            size_t j;
            for (j = 0; j < a->size; ++j)
                byte[j] = byte[j];
        }
#ifdef _WIN32
        /* The bytes as they are, not as text with CR LF. */
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return fwrite(a->bytes, 1, a->size, stdout) == a->size ? 0 : 1;
    }
    fprintf(stderr, "usage: c_placement [large_]page|table|vector\n");
    return 1;
}
