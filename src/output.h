#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string_view>

// Standard output goes through one static buffer that is handed to the
// descriptor in large writes. Nothing here flushes on its own at exit: the
// success path calls finish_output() and checks it, the failure path drains.

// Large enough that a write costs little next to the text it carries, small
// enough that memory stays flat.
inline constexpr std::size_t OUTPUT_CAPACITY = std::size_t{1} << 17;

// Returns where the next `need` bytes (at most OUTPUT_CAPACITY) may be
// written, writing out what is pending first if they would not fit.
char* output_space(std::size_t need);

// Marks the text up to `end` (inside the space last returned) as pending.
void output_commit(const char* end);

void put_text(std::string_view text);

// Fails with "cannot write" and the error number the moment standard output
// refuses a write; nothing pending is written twice.
void flush_output();

// Fails with "cannot write" if standard output is not open, before any
// descriptor is opened that could take its number.
void require_output();

// Fails with "input is output" and `name` when standard output is the same
// regular file as the input, whose fstat() is `input`, open for writing, and
// would be read back as input: when it appends, or when the file is not
// empty. Call it before anything is written. Does nothing where the host has
// no inode numbers (Windows), nor for an `input` left zeroed by a failed
// fstat().
void require_output_apart_from(const struct stat& input, const char* name);

// Writes what is pending and closes standard output, so that a late error
// (a full disk, a network file system) still fails the run.
void finish_output();

// Best effort for a run that is already failing: errors are ignored.
void drain_output() noexcept;
