#pragma once

#include <cstddef>

// What the tool needs of the system it runs on. Each host brings all of it in
// a file of its own (host-posix.cc, host-win32.cc, dos/host-dos.cc), so that
// the rest reads the same everywhere. A call that fails either ends the run
// through report_error or returns -1 with errno set, as said for each.

// Fails with "cannot write" if standard output is not open, before any
// descriptor is opened that could take its number.
void require_output();

// Opens `name`, exactly as typed, for reading its bytes untranslated, and
// returns the descriptor. Fails with "cannot open" and the host's number when
// it cannot be opened or names a directory, and with "input is output" when
// standard output is that same file and would be read back as input. Where
// the host cannot tell two files apart (DOS always; Windows where the system
// does not identify one of them) a file is read only up to the size it had
// when it was opened instead, so that the run ends all the same.
int open_input(const char* name);

// Opens `name` as open_input does, without the look at standard output: the
// descriptor, or -1 with errno set to the number that open_input would
// report (a directory: the host's number for it). For a writer of the
// tool's text that is not the tool.
int open_input_file(const char* name);

// Closes what open_input_file opened; the tool itself leaves it to the exit.
void close_input(int input);

// Reads up to `size` bytes of the input: the count, 0 at its end, or -1 with
// errno. An input that would block is waited for, never given up on.
std::ptrdiff_t read_input(int input, unsigned char* into, std::size_t size);

// Writes up to `size` bytes (at most OUTPUT_CAPACITY) to standard output: the
// count written, which may be short, or -1 with errno. An output that would
// block is waited for. A host whose short count means the device is full
// returns -1 with that host's number for it instead.
std::ptrdiff_t write_output(const char* data, std::size_t size);

// Closes standard output, so that a late error still shows: 0, or -1 with errno.
int close_output();

// Writes up to `size` bytes of the ERR line to standard error: the count
// written, which may be short, or -1 with errno. An output that would block
// is waited for.
std::ptrdiff_t write_error(const char* text, std::size_t size);

// Ends the process with status 1. Only report_error calls it.
[[noreturn]] void exit_failure();
