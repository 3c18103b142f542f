#pragma once

#include <cstddef>

#include "array_text.h"

inline constexpr std::size_t BLOCK_SIZE = 512;
static_assert(BLOCK_SIZE % ENTRIES_PER_LINE == 0, "a full block must end on a line end");
// Text of one full block: 32 lines of 16 entries and a line end.
inline constexpr std::size_t BLOCK_TEXT_MAX = lines_text_max(BLOCK_SIZE);

// Writes the hexdata array for everything `input` holds to standard output.
// `name` is the file name as typed, for the "cannot read" line. Does not
// return after a failed read or write.
void write_array(int input, const char* name);
