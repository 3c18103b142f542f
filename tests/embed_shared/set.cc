// The logo as the set `assets` holds it, found by the string_view look-up of the set's header
// and by the views: in each library, its own set's file, or nullptr; and the single file's
// view of dolvenix_embed.h, which must be the library's own too.
#include <cstddef>
#include <string_view>

#include "assets.h"
#include "logo_png.h"

extern "C" const char *LIBRARY_ASSET(std::size_t *size);

extern "C" const char *LIBRARY_ASSET(std::size_t *size) {
  const dolvenix_file *file = assets_find(std::string_view("logo.png"));
  if (file == nullptr || file != dolvenix::files(assets, assets_count).find("logo.png")) return nullptr;
  std::string_view bytes = dolvenix::text(*file);
  if (bytes != dolvenix::text(logo_png, logo_png_size)) return nullptr;
  *size = bytes.size();
  return bytes.data();
}
