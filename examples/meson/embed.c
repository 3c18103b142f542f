/* Defines message and message_size from the text that dolvenix wrote from
   message.txt: the one C file that includes it. */
#define DOLVENIX_EMBED_TEXT "message.inc"
#include "message.h"
