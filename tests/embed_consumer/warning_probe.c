/* Draws -Woverflow (gcc, -Wpedantic) and -Wconversion / -Wconstant-conversion
   (clang) in the target's own code, beside an embedded array. */
#include "all_bytes_bin.h"

int main(void)
{
    char narrowed = 200;
    return narrowed + (int)all_bytes_bin_size;
}
