// A program run on POSIX: posix_spawn, with a pipe for its messages.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run_program.h"

extern char** environ;

ProgramRun run_program(const std::vector<std::string>& command, const std::string& directory,
                       const std::string& output) {
  ProgramRun run;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    run.status = std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  if (output.empty()) {
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  // The directory is the child's alone: the generator's own paths stay as
  // they are.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (error != 0) {
    ::close(pipe_ends[0]);
    run.status = std::strerror(error);
    return run;
  }
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) run.messages.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR) break;
  }
  ::close(pipe_ends[0]);
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) == -1) {
    if (errno != EINTR) {
      run.status = std::strerror(errno);
      return run;
    }
  }
  if (WIFEXITED(wait_status)) {
    run.exit_code = WEXITSTATUS(wait_status);
    run.status = std::to_string(run.exit_code);
  } else {
    run.status = std::string("killed by signal ") + std::to_string(WTERMSIG(wait_status));
  }
  return run;
}
