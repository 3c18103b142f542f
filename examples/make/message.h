#ifndef MESSAGE_H
#define MESSAGE_H

#include <stddef.h>

/* Defined in embed.c from the text that dolvenix wrote from message.txt:
   the same declarations that dolvenix_embed writes for the CMake example. */
extern char message[];
extern const size_t message_size;

#endif
