#pragma once

#include <string>
#include <vector>

// A program run to its end, for dolvenix-embed: the tool where another one
// than the package's own is named, and the C compiler driver that assembles
// a LARGE object. Each host gives it in a file of its own
// (run_program-posix.cc, run_program-win32.cc).
struct ProgramRun {
  // Its exit status; -1 where it could not be started, or did not exit
  // (a signal), `status` saying which.
  int exit_code = -1;
  std::string status;
  // What it wrote to its standard error, and to its standard output where
  // that went to no file.
  std::string messages;
};

// <command> (its program found on PATH where the name has no directory),
// run in <directory> (the current one where empty), its standard output to
// the file <output>, made anew, or where empty into the messages.
ProgramRun run_program(const std::vector<std::string>& command, const std::string& directory,
                       const std::string& output);
