#include <stddef.h>

#include "logo_png.h"

const char *LIBRARY_LOGO(size_t *size);

const char *LIBRARY_LOGO(size_t *size)
{
    *size = logo_png_size;
    return logo_png;
}
