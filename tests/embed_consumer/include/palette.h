/* The project's own palette.h, which the header generated for data/palette
   must not hide. */
#ifndef PALETTE_H
#define PALETTE_H

static const char palette_name[] = "the project's palette.h";

#endif
