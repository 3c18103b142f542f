/* Writes the bytes of the array named by the argument to standard output,
   once it has checked the array's alignment and its final 0. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "large_page.h"
#include "large_table.h"
#include "large_vector.h"
#include "page.h"
#include "table.h"
#include "vector.h"

struct array {
    const char *name;
    const char *bytes;
    size_t size;
    uintptr_t alignment;
};

int main(int argc, char **argv)
{
    const struct array arrays[] = {
        {"page", page, page_size, 4096},
        {"table", table, table_size, 1},
        {"vector", vector, vector_size, 64},
        {"large_page", large_page, large_page_size, 4096},
        {"large_table", large_table, large_table_size, 1},
        {"large_vector", large_vector, large_vector_size, 64},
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
        return fwrite(a->bytes, 1, a->size, stdout) == a->size ? 0 : 1;
    }
    fprintf(stderr, "usage: c_placement [large_]page|table|vector\n");
    return 1;
}
