/* Prints the bytes that each of the two libraries hands on. */
#include <stddef.h>
#include <stdio.h>

const char *one_logo(size_t *size);
const char *two_logo(size_t *size);

static void print(const char *bytes, size_t size)
{
    printf("%.*s\n", (int)size, bytes);
}

int main(void)
{
    size_t size;
    const char *bytes = one_logo(&size);
    print(bytes, size);
    bytes = two_logo(&size);
    print(bytes, size);
    return 0;
}
