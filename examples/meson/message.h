#ifndef MESSAGE_H
#define MESSAGE_H

/* Declares message and message_size, the same declarations that
   dolvenix_embed writes for the CMake example; embed.c defines them. */
#define DOLVENIX_EMBED_NAME message
#include <dolvenix_embed.h>

#endif
