#ifndef EMBEDDED_H
#define EMBEDDED_H

#include <stddef.h>

/* Defined in embed.c from the text that dolvenix wrote from message.txt. */
extern char message_bytes[];
extern const size_t message_size;

#endif
