/* FNV-1a, 32 bits, over the bytes as unsigned char: plain char may be
   signed, and 0x80..0xFF must count as 128..255. */
#ifndef CHECKSUM_H
#define CHECKSUM_H

#include <stddef.h>

static unsigned long fnv1a32(const char *bytes, size_t size)
{
    unsigned long hash = 2166136261UL;
    size_t i;
    for (i = 0; i < size; ++i) {
        hash ^= (unsigned char)bytes[i];
        hash = (hash * 16777619UL) & 0xFFFFFFFFUL;
    }
    return hash;
}

#endif
