/* Prints the path, size and FNV-1a checksum of each file of the set assets. */
#include <stdio.h>

#include "assets.h"
#include "../embed_consumer/checksum.h"

int main(void) {
  size_t i;
  for (i = 0; i < assets_count; ++i)
    printf("%s %lu %08lx\n", assets[i].path, (unsigned long)assets[i].size, fnv1a32(assets[i].data, assets[i].size));
  return 0;
}
