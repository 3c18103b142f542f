#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "output.h"
#include "report_error.h"
#include "write_array.h"

#ifndef O_BINARY
#define O_BINARY 0  // POSIX opens every file as bytes already
#endif

#ifdef _WIN32
// The name is used exactly as typed. MinGW's startup code can expand
// wildcards in the command line, and whether it does depends on how the
// runtime was built; this definition turns it off for every runtime.
extern "C" {
int _dowildcard = 0;
}
#endif

int main(int argc, char* argv[]) {
  if (argc < 2) report_error("Usage:dolvenix filespec ", nullptr, 0);
  const char* filespec = argv[1];
  require_output();

  int input = ::open(filespec, O_RDONLY | O_BINARY);
  if (input == -1) report_error("cannot open", filespec, errno);
  // POSIX lets a directory be opened; it still has no bytes to convert.
  struct stat status {};
  if (::fstat(input, &status) == 0 && S_ISDIR(status.st_mode)) report_error("cannot open", filespec, EISDIR);
  require_output_apart_from(status, filespec);

  write_array(input, filespec);
  finish_output();
  return 0;
}
