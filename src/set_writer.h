#pragma once

#include <string>
#include <vector>

// The writer of a set's files (src/directory.cc), run by dolvenix-directory
// and by `dolvenix-embed set`: <arguments> as dolvenix-directory's command
// line, the program's name first. Its exit status; a failure ends the run
// with dolvenix-directory's message, under the name <program>: the CMake
// package's rules give the call's, as a batch's step does.
int write_set(const std::vector<std::string>& arguments, const char* program = "dolvenix-directory");
