/* Prints the size and the FNV-1a checksum of the bytes that the build
   embedded, so that they can be compared with the data file itself. */
#include <stddef.h>
#include <stdio.h>

#include "message.h"

int main(void)
{
    unsigned long hash = 2166136261UL;
    size_t i;

    for (i = 0; i < message_size; ++i) {
        /* Through unsigned char: plain char may be signed, and 0x80..0xFF
           must count as 128..255. */
        hash ^= (unsigned char)message[i];
        hash = (hash * 16777619UL) & 0xFFFFFFFFUL;
    }
    printf("size %lu\nfnv1a32 %08lx\n", (unsigned long)message_size, hash);
    return 0;
}
