#pragma once

// A scratch folder of a test process's own, and runs of the built program
// in it with standard output and error caught in files, standard input
// from a file or a pipe, timed and with their peak memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vork::lists::testing {

namespace fs = std::filesystem;

// Removed with everything in it when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& stem) {
    std::string name =
        (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) {
      std::abort();
    }
    path_ = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
  long peak_kib = 0;  // peak resident memory
  double seconds = 0;
};

// How the run's standard input is given.
struct Input {
  enum class Kind { none, file, pipe } kind = Kind::none;
  std::string bytes;
};

inline Input from_file(std::string bytes) {
  return {Input::Kind::file, std::move(bytes)};
}
inline Input from_pipe(std::string bytes) {
  return {Input::Kind::pipe, std::move(bytes)};
}

// In a child process: runs `binary` with `arguments` in `folder`, standard
// input from `in_fd`, output to `out_fd` and error to the folder's file
// "stderr".
[[noreturn]] inline void exec_program(const std::string& binary,
                                      const std::vector<std::string>& arguments,
                                      const fs::path& folder, int in_fd,
                                      int out_fd) {
  const int err_fd =
      ::open((folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0 || err_fd < 0 || in_fd < 0 || ::chdir(folder.c_str()) != 0) {
    ::_exit(125);
  }
  ::dup2(in_fd, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(binary.c_str(), argv.data());
  ::_exit(127);
}

// Waits for `child`: its exit status, its peak memory and the time since
// `start`; what it wrote is the caller's to collect.
inline ProcessRun wait_for(pid_t child,
                           std::chrono::steady_clock::time_point start) {
  int wait_status = 0;
  rusage usage{};
  ::wait4(child, &wait_status, 0, &usage);
  ProcessRun run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                      : 128 + WTERMSIG(wait_status);
  run.peak_kib = usage.ru_maxrss;
  return run;
}

// Runs `binary` with `arguments` in `folder`; its output goes to `out` (the
// folder's file "stdout" unless named) and its error to the folder's file
// "stderr" (arguments should not name them). Output is read back only from
// a regular file: `out` may be a device such as /dev/full.
inline ProcessRun run_program(const std::string& binary,
                              const std::vector<std::string>& arguments,
                              const fs::path& folder, const Input& input = {},
                              fs::path out = {}) {
  if (out.empty()) {
    out = folder / "stdout";
  }
  const fs::path in = folder / "stdin";
  if (input.kind == Input::Kind::file) {
    write_file(in, input.bytes);
  }
  int pipe_fds[2] = {-1, -1};
  if (input.kind == Input::Kind::pipe && ::pipe(pipe_fds) != 0) {
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in_fd = ::open("/dev/null", O_RDONLY);
    if (input.kind == Input::Kind::file) {
      in_fd = ::open(in.c_str(), O_RDONLY);
    } else if (input.kind == Input::Kind::pipe) {
      ::close(pipe_fds[1]);
      in_fd = pipe_fds[0];
    }
    exec_program(binary, arguments, folder, in_fd, out_fd);
  }
  if (input.kind == Input::Kind::pipe) {
    ::close(pipe_fds[0]);
    // The program may stop reading early; that is no failure of the test's.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    const char* data = input.bytes.data();
    std::size_t left = input.bytes.size();
    while (left > 0) {
      const ssize_t wrote = ::write(pipe_fds[1], data, left);
      if (wrote <= 0) {
        break;
      }
      data += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    ::close(pipe_fds[1]);
    std::signal(SIGPIPE, old_handler);
  }
  ProcessRun run = wait_for(child, start);
  if (fs::is_regular_file(out)) {
    run.out = read_file(out);
  }
  run.err = read_file(folder / "stderr");
  return run;
}

}  // namespace vork::lists::testing
