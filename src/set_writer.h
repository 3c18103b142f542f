#pragma once

#include <string>
#include <vector>

// The writer of a set's files (src/directory.cc), run by dolvenix-directory
// and by `dolvenix-embed set`: <arguments> as dolvenix-directory's command
// line, the program's name first. Its exit status; a failure ends the run
// with dolvenix-directory's message.
int write_set(const std::vector<std::string>& arguments);
