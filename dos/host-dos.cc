// What the tool needs of DOS, through INT 21h. Handles are DOS's own file
// handles, and errno holds DOS's error number (2 a missing file, 3 a missing
// folder, 4 no free handle, 5 a folder or a refused access, 6 a closed handle).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host.h"
#include "int21.h"
#include "output.h"
#include "report_error.h"

namespace {

int error_number = 0;

constexpr std::uint16_t STANDARD_OUTPUT = 1;
constexpr std::uint16_t STANDARD_ERROR = 2;
// DOS's extended error "insufficient disk space": a write to a full disk
// returns a short count and no error of its own.
constexpr int INSUFFICIENT_DISK_SPACE = 39;
// In the device information of IOCTL 4400h: the handle is a device, not a file.
constexpr std::uint16_t IS_DEVICE = 0x80;

// DOS has no inode numbers, and so no way to see that standard output is the
// input (`dolvenix F >> F`). A file is read only up to the size it had when it
// was opened: the run converts its original bytes and ends, however much of
// its own text lands behind them. Devices have no size and end as they do.
bool input_is_file = false;
std::uint32_t input_left = 0;

// Standard output is a text stream: every LF goes out as CR LF, translated
// into this buffer. Room for one LF in 16 bytes, more than the array text has
// (one in 81 in full lines), so that a full output buffer goes out in one
// write; a text with more goes out in more.
constexpr std::size_t TEXT_CAPACITY = OUTPUT_CAPACITY + OUTPUT_CAPACITY / 16;
static_assert(TEXT_CAPACITY <= 0xFFFF, "one DOS write takes at most 64 KiB - 1");
char text_buffer[TEXT_CAPACITY];

std::uint16_t count(std::size_t size) { return static_cast<std::uint16_t>(size); }

bool call_fails(Int21& call) {
  if (int21(call)) return false;
  error_number = call.ax;
  return true;
}

}  // namespace

extern "C" int* __errno_location() noexcept { return &error_number; }

void require_output() {
  Int21 info{.ax = 0x4400, .bx = STANDARD_OUTPUT};
  if (!int21(info)) report_error("cannot write", nullptr, info.ax);
}

// A folder cannot be opened as a file on DOS (5), so it needs no check here.
int open_input(const char* name) {
  Int21 open{.ax = 0x3D00, .dx = near_offset(name)};
  if (!int21(open)) report_error("cannot open", name, open.ax);
  std::uint16_t input = open.ax;
  Int21 info{.ax = 0x4400, .bx = input};
  if (int21(info) && (info.dx & IS_DEVICE) == 0) {
    Int21 end{.ax = 0x4202, .bx = input};
    if (!int21(end)) report_error("cannot read", name, end.ax);
    input_left = std::uint32_t{end.dx} << 16 | end.ax;
    Int21 start{.ax = 0x4200, .bx = input};
    if (!int21(start)) report_error("cannot read", name, start.ax);
    input_is_file = true;
  }
  return input;
}

std::ptrdiff_t read_input(int input, unsigned char* into, std::size_t size) {
  if (input_is_file && size > input_left) size = input_left;
  if (size == 0) return 0;
  Int21 read{.ax = 0x3F00, .bx = static_cast<std::uint16_t>(input), .cx = count(size), .dx = near_offset(into)};
  if (call_fails(read)) return -1;
  if (input_is_file) input_left -= read.ax;
  return read.ax;
}

std::ptrdiff_t write_output(const char* data, std::size_t size) {
  const char* const end = data + size;
  const char* from = data;
  char* to = text_buffer;
  char* const to_end = text_buffer + TEXT_CAPACITY;
  // Line by line, as long as the buffer has room for a CR LF; what does not
  // fit goes in the next call.
  while (from != end && to_end - to >= 2) {
    auto* line_end = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    auto run = std::min((line_end != nullptr ? line_end : end) - from, to_end - to);
    std::memcpy(to, from, static_cast<std::size_t>(run));
    to += run;
    from += run;
    if (from == line_end && to_end - to >= 2) {
      *to++ = '\r';
      *to++ = '\n';
      ++from;
    }
  }
  // A write of 0 bytes would cut a file off at its position: there is always one.
  std::size_t text_size = static_cast<std::size_t>(to - text_buffer);
  Int21 write{.ax = 0x4000, .bx = STANDARD_OUTPUT, .cx = count(text_size), .dx = near_offset(text_buffer)};
  if (call_fails(write)) return -1;
  if (write.ax < text_size) {
    error_number = INSUFFICIENT_DISK_SPACE;
    return -1;
  }
  return from - data;
}

int close_output() {
  Int21 close{.ax = 0x3E00, .bx = STANDARD_OUTPUT};
  return call_fails(close) ? -1 : 0;
}

// Called only with bytes to write, so never a write of 0 bytes. A short count
// is a full disk here as on standard output, and not to be tried again.
std::ptrdiff_t write_error(const char* text, std::size_t size) {
  Int21 write{.ax = 0x4000, .bx = STANDARD_ERROR, .cx = count(size), .dx = near_offset(text)};
  if (call_fails(write)) return -1;
  if (write.ax < size) {
    error_number = INSUFFICIENT_DISK_SPACE;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(size);
}

void exit_failure() {
  asm volatile("int $0x21" : : "a"(std::uint16_t{0x4C01}));
  __builtin_unreachable();
}
