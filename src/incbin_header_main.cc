// Writes include/dolvenix_embed_incbin.h from the object format's template,
// or with --check tells whether the file is what it would write. The header
// is kept in the source tree, so that a cross build, whose programs do not
// run where it builds, installs it all the same.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "object_format.h"

int main(int argc, char** argv) {
  bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: dolvenix-incbin-header [--check] FILE\n";
    return 2;
  }
  const char* path = argv[argc - 1];
  std::string text = incbin_header();
  if (check) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "dolvenix-incbin-header: cannot read " << path << "\n";
      return 1;
    }
    std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (found != text) {
      std::cerr << "dolvenix-incbin-header: " << path
                << " is not what the object format's template writes: build the target "
                   "dolvenix_incbin_header, which writes it again\n";
      return 1;
    }
    return 0;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "dolvenix-incbin-header: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}
