// Runs one test case of the DOS tests, since DOSBox's shell can neither send
// standard error to a file nor tell an exit status but by thresholds:
//
//   RUN FLAGS OUT ERR STATUS PROGRAM [TAIL]
//
// runs PROGRAM with the rest of the line as its command tail, standard error
// in the new file ERR and standard output in the new file OUT, then writes
// "CODE TYPE" (INT 21h 4Dh: the exit status, 0 for a normal end) to STATUS,
// or "exec N" when DOS could not run it. FLAGS, or "-" for none:
//   a  standard output appends to OUT, which exists: `>>`
//   r  standard output is OUT, which exists, opened for reading only
//   x  standard output is closed
//   c  standard output is the console; the screen it leaves goes to OUT

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "int21.h"

extern "C" {
int dos_exec(const char* program, const void* parameters);
void dos_read_far(void* to, unsigned segment, unsigned size);
// The paragraphs the runner needs, from the linker script.
extern char dos_paragraphs[];
}

namespace {

struct ExecParameters {
  std::uint16_t environment;  // 0: a copy of the runner's
  std::uint16_t tail_offset, tail_segment;
  std::uint16_t fcb1_offset, fcb1_segment;
  std::uint16_t fcb2_offset, fcb2_segment;
};

constexpr unsigned SCREEN_SEGMENT = 0xB800;
constexpr std::size_t COLUMNS = 80, ROWS = 25;
char screen[COLUMNS * ROWS * 2];

std::string_view tail_left;
char words[5][128];
CommandTail program_tail;
unsigned char empty_fcb[16];

std::uint16_t code_segment() {
  std::uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Takes the next blank-separated word of the runner's tail into `into`.
void next_word(char* into) {
  std::size_t at = 0;
  while (at < tail_left.size() && is_blank(tail_left[at])) ++at;
  std::size_t start = at;
  while (at < tail_left.size() && !is_blank(tail_left[at])) ++at;
  std::memcpy(into, tail_left.data() + start, at - start);
  into[at - start] = '\0';
  tail_left.remove_prefix(at);
}

bool has_flag(std::string_view flags, char flag) { return flags.find(flag) != std::string_view::npos; }

// Returns the handle, or 0 (taken by standard input, never returned) on failure.
std::uint16_t open_file(const char* name, std::uint16_t function) {
  Int21 call{.ax = function, .dx = near_offset(name)};
  return int21(call) ? call.ax : 0;
}

std::uint16_t create_file(const char* name) { return open_file(name, 0x3C00); }

void move_handle(std::uint16_t handle, std::uint16_t onto) {
  Int21 duplicate{.ax = 0x4600, .bx = handle, .cx = onto};
  int21(duplicate);
  Int21 close{.ax = 0x3E00, .bx = handle};
  int21(close);
}

void write_handle(std::uint16_t handle, const char* text, std::size_t size) {
  Int21 write{.ax = 0x4000, .bx = handle, .cx = static_cast<std::uint16_t>(size), .dx = near_offset(text)};
  int21(write);
}

void close_handle(std::uint16_t handle) {
  Int21 close{.ax = 0x3E00, .bx = handle};
  int21(close);
}

void write_screen(const char* name) {
  dos_read_far(screen, SCREEN_SEGMENT, sizeof screen);
  std::uint16_t out = create_file(name);
  for (std::size_t row = 0; row < ROWS; ++row) {
    char line[COLUMNS + 2];
    std::size_t length = 0;
    for (std::size_t column = 0; column < COLUMNS; ++column) {
      line[column] = screen[(row * COLUMNS + column) * 2];
      if (line[column] != ' ') length = column + 1;
    }
    line[length] = '\r';
    line[length + 1] = '\n';
    write_handle(out, line, length + 2);
  }
  close_handle(out);
}

}  // namespace

int main(int, char**) {
  tail_left = {dos_command_tail.text, dos_command_tail.size};
  if (auto end = tail_left.find('\r'); end != std::string_view::npos) tail_left = tail_left.substr(0, end);
  auto& [flags, out, err, status, program] = words;
  for (char* word : words) next_word(word);

  // EXEC needs the memory that DOS gave the runner beyond its own.
  Int21 shrink{.ax = 0x4A00, .bx = near_offset(dos_paragraphs)};
  int21(shrink);

  move_handle(create_file(err), 2);
  if (has_flag(flags, 'x')) {
    close_handle(1);
  } else if (has_flag(flags, 'c')) {
    asm volatile("int $0x10" : : "a"(std::uint16_t{0x0003}));  // text mode 3: a clear screen
  } else if (has_flag(flags, 'a')) {
    std::uint16_t handle = open_file(out, 0x3D01);
    Int21 end{.ax = 0x4202, .bx = handle};
    int21(end);
    move_handle(handle, 1);
  } else if (has_flag(flags, 'r')) {
    move_handle(open_file(out, 0x3D00), 1);
  } else {
    move_handle(create_file(out), 1);
  }

  program_tail.size = static_cast<std::uint8_t>(tail_left.size());
  std::memcpy(program_tail.text, tail_left.data(), tail_left.size());
  program_tail.text[tail_left.size()] = '\r';
  std::uint16_t segment = code_segment();
  ExecParameters parameters{0, near_offset(&program_tail), segment, near_offset(empty_fcb), segment,
                            near_offset(empty_fcb), segment};
  int failed = dos_exec(program, &parameters);

  char text[32];
  char* end = text;
  if (failed != 0) {
    end = std::copy_n("exec ", 5, end);
    end = std::to_chars(end, text + sizeof text, failed).ptr;
  } else {
    Int21 result{.ax = 0x4D00};
    int21(result);
    end = std::to_chars(end, text + sizeof text, result.ax & 0xFF).ptr;
    *end++ = ' ';
    end = std::to_chars(end, text + sizeof text, result.ax >> 8).ptr;
  }
  if (has_flag(flags, 'c')) write_screen(out);
  std::uint16_t handle = create_file(status);
  write_handle(handle, text, static_cast<std::size_t>(end - text));
  close_handle(handle);
  return 0;
}
