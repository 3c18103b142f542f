#pragma once

#include <cstddef>

// Standard output goes through one static buffer that is handed to the
// descriptor in large writes. Nothing here flushes on its own at exit: the
// success path calls finish_output() and checks it, the failure path drains.

// Large enough that a write costs little next to the text it carries, small
// enough that memory stays flat. A host with less room sets its own in the
// build (DOS, where code, data and stack share one 64 KiB segment).
#ifndef DOLVENIX_OUTPUT_CAPACITY
#define DOLVENIX_OUTPUT_CAPACITY (std::size_t{1} << 17)
#endif
inline constexpr std::size_t OUTPUT_CAPACITY = DOLVENIX_OUTPUT_CAPACITY;

// Returns where the next `need` bytes (at most OUTPUT_CAPACITY) may be
// written, writing out what is pending first if they would not fit.
char* output_space(std::size_t need);

// Marks the text up to `end` (inside the space last returned) as pending.
void output_commit(const char* end);

// Fails with "cannot write" and the error number the moment standard output
// refuses a write; nothing pending is written twice.
void flush_output();

// Writes what is pending and closes standard output, so that a late error
// (a full disk, a network file system) still fails the run.
void finish_output();

// Best effort for a run that is already failing: errors are ignored.
void drain_output() noexcept;
