#pragma once

// The one way the tool fails: writes "ERR: message name code" to standard
// error without a line end and exits with status 1. Either text may be null
// to leave it out; a code of 0 leaves the number out. Both texts are written
// as they are, never used as a format.
[[noreturn]] void report_error(const char* message, const char* name, int code);
