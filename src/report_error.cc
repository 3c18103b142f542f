#include "report_error.h"

#include <cstdio>
#include <cstdlib>

#include "output.h"

void report_error(const char* message, const char* name, int code) {
  // What the writer produced before the failure is kept, and goes out first
  // so that the ERR line is the last thing a shared terminal shows.
  drain_output();
  std::fputs("ERR: ", stderr);
  if (message != nullptr) std::fputs(message, stderr);
  if (name != nullptr) {
    std::fputc(' ', stderr);
    std::fputs(name, stderr);
  }
  if (code != 0) std::fprintf(stderr, " %-d", code);
  std::exit(1);
}
