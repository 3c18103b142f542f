// The arguments handed to main. DOS passes the command tail as typed, with no
// quoting: the file name is its first blank-separated word, and the tool uses
// no other, so no other is taken apart.

#include <cstddef>

#include "int21.h"

namespace {

constexpr std::size_t TAIL_MAX = sizeof dos_command_tail.text;  // the whole tail, at most
char first_word[TAIL_MAX + 1];
char no_name[] = "";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" {

char* dos_argv[3] = {no_name, nullptr, nullptr};

// Returns argc for dos_argv; the start-up calls it before main.
int dos_arguments() {
  std::size_t size = dos_command_tail.size < TAIL_MAX ? dos_command_tail.size : TAIL_MAX;
  const char* at = dos_command_tail.text;
  const char* end = at + size;
  while (at != end && is_blank(*at)) ++at;
  std::size_t length = 0;
  while (at != end && *at != '\r' && !is_blank(*at)) first_word[length++] = *at++;
  if (length == 0) return 1;
  dos_argv[1] = first_word;
  return 2;
}

}  // extern "C"
