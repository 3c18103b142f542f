/* The generated file always names its array hexdata, so it is included
   under a name of its own; any further file gets its own such wrapper.
   sizeof needs the complete array, which only this translation unit sees,
   so the size is taken here: one element more than the data has bytes. */
#include "message.h"

#define hexdata message
#include "message_hex.c"

const size_t message_size = sizeof message - 1;
