/* Built only if the generated features.h and palette.h hide neither glibc's
   features.h, which <stdio.h> includes, nor the project's own palette.h. */
#include <stdio.h>

#include "palette.h"

int main(void)
{
    printf("%s\n", palette_name);
    return 0;
}
