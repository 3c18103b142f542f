#include <stddef.h>

#include "logo_count.h"
#include "logo_png.h"

const char *LIBRARY_LOGO(size_t *size);
size_t LIBRARY_LOGO_COUNT(void);

const char *LIBRARY_LOGO(size_t *size)
{
    *size = logo_png_size;
    return logo_png;
}

size_t LIBRARY_LOGO_COUNT(void)
{
    return logo_count_size;
}
