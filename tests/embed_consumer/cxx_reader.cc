#include <cstdio>

#include "checksum.h"
#include "every_byte.h"
#include "large_model.h"
#include "made_absolute_bin.h"
#include "model_3d.h"

namespace {

// One line per array; the byte after the data must be the final 0.
void report(const char* name, const char* bytes, std::size_t size) {
  std::printf("%s %lu %08lx%s\n", name, static_cast<unsigned long>(size), fnv1a32(bytes, size),
              bytes[size] == 0 ? "" : " unterminated");
}

}  // namespace

int main() {
  report("every_byte", every_byte, every_byte_size);
  report("model_3d", model_3d, model_3d_size);
  report("made_absolute_bin", made_absolute_bin, made_absolute_bin_size);
  report("large_model", large_model, large_model_size);
}
