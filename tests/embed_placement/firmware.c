/* Firmware that reads a font it keeps in flash, and a buffer in RAM that
   starts as the same bytes. */
#include "font.h"
#include "large_font.h"
#include "large_scratch.h"
#include "scratch.h"

char glyph(size_t i);

char glyph(size_t i)
{
    return i < font_size ? font[i] : scratch[i % scratch_size];
}
