#include <stdio.h>

#include "all_bytes_bin.h"
#include "checksum.h"
#include "deferred.h"
#include "large_bytes.h"
#include "large_empty.h"
#include "large_made.h"
#include "large_one.h"
#include "made_later.h"
#include "model_3d.h"
#include "nothing.h"

/* One line per array; the byte after the data must be the final 0. */
static void report(const char *name, const char *bytes, size_t size)
{
    printf("%s %lu %08lx%s\n", name, (unsigned long)size, fnv1a32(bytes, size),
           bytes[size] == 0 ? "" : " unterminated");
}

int main(void)
{
    report("all_bytes_bin", all_bytes_bin, all_bytes_bin_size);
    report("nothing", nothing, nothing_size);
    report("model_3d", model_3d, model_3d_size);
    report("made_later", made_later, made_later_size);
    report("large_bytes", large_bytes, large_bytes_size);
    report("large_empty", large_empty, large_empty_size);
    report("large_one", large_one, large_one_size);
    report("large_made", large_made, large_made_size);
    report("deferred", deferred, deferred_size);
    return 0;
}
