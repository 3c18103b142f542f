/* Prints the bytes that each of the two libraries hands on: its logo, and the
   logo as its set holds it. */
#include <stddef.h>
#include <stdio.h>

const char *one_logo(size_t *size);
const char *two_logo(size_t *size);
const char *one_asset(size_t *size);
const char *two_asset(size_t *size);

static void print(const char *bytes, size_t size)
{
    if (bytes == NULL)
        printf("not found\n");
    else
        printf("%.*s\n", (int)size, bytes);
}

int main(void)
{
    size_t size;
    const char *bytes = one_logo(&size);
    print(bytes, size);
    bytes = two_logo(&size);
    print(bytes, size);
    bytes = one_asset(&size);
    print(bytes, size);
    bytes = two_asset(&size);
    print(bytes, size);
    return 0;
}
