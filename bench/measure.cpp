// Runs a command several times and prints its median and fastest wall time
// and its peak resident memory:
//
//   measure RUNS COMMAND [ARGUMENTS...]
//
// Standard output of the command goes to /dev/null. One warm-up run comes
// first and is not counted. Prints: median_seconds min_seconds peak_kib

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: measure RUNS COMMAND [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  char** command = argv + 2;
  run_once(command);  // warm-up: page cache, dynamic loader
  std::vector<double> times;
  long peak_kib = 0;
  for (int i = 0; i < runs; ++i) {
    const Sample sample = run_once(command);
    if (sample.status != 0) {
      std::fprintf(stderr, "measure: %s exited with status %d\n", command[0],
                   sample.status);
      return 1;
    }
    times.push_back(sample.seconds);
    peak_kib = std::max(peak_kib, sample.peak_kib);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.6f %.6f %ld\n", times[times.size() / 2], times.front(),
              peak_kib);
  return 0;
}
