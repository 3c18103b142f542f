// dolvenix-directory: the set's writer under its own name, with the options
// of man/dolvenix-directory.1; the generator runs the same code as
// `dolvenix-embed set`.
#include "directory_walk.h"
#include "set_writer.h"

int main(int argc, char** argv) { return write_set(arguments(argc, argv)); }
