#include "report_error.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "host.h"
#include "output.h"
#include "write_all.h"

namespace {

// Errors are ignored: a failing run has nowhere left to report them.
void put_error(std::string_view text) { write_all(write_error, text.data(), text.size()); }

}  // namespace

void report_error(const char* message, const char* name, int code) {
  // What the writer produced before the failure is kept, and goes out first
  // so that the ERR line is the last thing a shared terminal shows.
  drain_output();
  put_error("ERR: ");
  if (message != nullptr) put_error(message);
  if (name != nullptr) {
    put_error(" ");
    put_error(name);
  }
  if (code != 0) {
    // A blank and the number in signed decimal: no padding, a sign only when
    // negative. The blank, the sign and every digit an int can have.
    char number[2 + std::numeric_limits<int>::digits10 + 1];
    number[0] = ' ';
    auto end = std::to_chars(number + 1, number + sizeof number, code).ptr;
    put_error({number, static_cast<std::size_t>(end - number)});
  }
  exit_failure();
}
