#include "host.h"
#include "output.h"
#include "report_error.h"
#include "write_array.h"

int main(int argc, char* argv[]) {
  if (argc < 2) report_error("Usage:dolvenix filespec ", nullptr, 0);
  const char* filespec = argv[1];
  require_output();
  int input = open_input(filespec);
  write_array(input, filespec);
  finish_output();
  return 0;
}
