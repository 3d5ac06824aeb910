// Runs commands side by side and prints the median and fastest wall time
// and the peak resident memory of each:
//
//   measure RUNS COMMAND [ARGUMENTS...] [-- COMMAND [ARGUMENTS...]]...
//
// Standard output of the commands goes to /dev/null. One warm-up run of
// each comes first and is not counted; then the commands take turns, so
// that a change in the machine's load falls on all of them alike. Prints a
// line for each command: median_seconds min_seconds peak_kib

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Sample {
  double seconds;
  long peak_kib;
  int status;
};

Sample run_once(char** command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execvp(command[0], command);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  return {seconds, usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

struct Command {
  char** argv;
  std::vector<double> times;
  long peak_kib = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(
        "usage: measure RUNS COMMAND [ARGUMENTS...] [-- COMMAND "
        "[ARGUMENTS...]]...\n",
        stderr);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<Command> commands;
  commands.push_back({argv + 2, {}, 0});
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      argv[i] = nullptr;  // ends the command before it
      if (i + 1 < argc) {
        commands.push_back({argv + i + 1, {}, 0});
      }
    }
  }
  for (Command& command : commands) {
    run_once(command.argv);  // warm-up: page cache, dynamic loader
  }
  for (int i = 0; i < runs; ++i) {
    for (Command& command : commands) {
      const Sample sample = run_once(command.argv);
      if (sample.status != 0) {
        std::fprintf(stderr, "measure: %s exited with status %d\n",
                     command.argv[0], sample.status);
        return 1;
      }
      command.times.push_back(sample.seconds);
      command.peak_kib = std::max(command.peak_kib, sample.peak_kib);
    }
  }
  for (Command& command : commands) {
    std::sort(command.times.begin(), command.times.end());
    std::printf("%.6f %.6f %ld\n", command.times[command.times.size() / 2],
                command.times.front(), command.peak_kib);
  }
  return 0;
}
