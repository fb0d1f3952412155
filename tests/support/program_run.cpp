/*
 * Runs the program as a child process and gathers its output, exit status and time-out in a
 * ProgramRun. ExecProgram prepares the child between fork and exec. The parent then alternates
 * between Watch::Turn, which does whatever is due, and a poll on the two pipes that lasts no
 * longer than Watch::Wait allows. Once both pipes have closed or the time is up, a second loop
 * keeps the same watch until the child is reaped.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

[[noreturn]] void ExecProgram(const std::filesystem::path& dir,
                              const std::vector<std::string>& arguments,
                              const ProgramOptions& options, int out, int err) {
  // A group of its own: the kill on time-out reaches whatever it started.
  setpgid(0, 0);
  // _exit skips the exit handlers and stream buffers that the child copied from the test program.
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const char* name : {"TARNBRIDGE_CRASH_AFTER", "TARNBRIDGE_CRASH_TRACE"}) unsetenv(name);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  const int in = open(options.input.c_str(), O_RDONLY);
  // The copies made by dup2 stay open across exec, while the pipe descriptors themselves are
  // close-on-exec.
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(TARNBRIDGE_BINARY)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(TARNBRIDGE_BINARY, argv.data());
  _exit(127);
}

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kMeanwhileTick(5);

// The time-out, the stop signal and the peers' turns while the program runs.
class Watch {
 public:
  Watch(pid_t pid, const ProgramOptions& options, ProgramRun& run)
      : pid_(pid), options_(options), run_(run), start_(Clock::now()) {}

  // Does what is due; false once the time is up (the program is killed).
  bool Turn() {
    const Clock::time_point now = Clock::now();
    if (now >= start_ + options_.limit) {
      run_.timed_out = true;
      // A negative pid addresses the whole process group; the stop signal below goes to the
      // program alone.
      kill(-pid_, SIGKILL);
      return false;
    }
    if (options_.stop && !run_.stopped && now >= start_ + options_.stop->after) {
      kill(pid_, options_.stop->signal);
      run_.stopped = true;
    }
    if (options_.meanwhile) options_.meanwhile();
    return true;
  }

  // Milliseconds until the next thing is due.
  int Wait() const {
    // The earliest deadline wins: 100 ms after the start, with a stop due at 300 ms and no peers,
    // this gives about 200; with peers, at most 5.
    Clock::time_point due = start_ + options_.limit;
    if (options_.stop && !run_.stopped) due = std::min(due, start_ + options_.stop->after);
    if (options_.meanwhile) due = std::min(due, Clock::now() + kMeanwhileTick);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    return static_cast<int>(std::max<long>(0, left.count()));
  }

 private:
  pid_t pid_;
  const ProgramOptions& options_;
  ProgramRun& run_;
  Clock::time_point start_;
};

}  // namespace

ProgramRun RunTarnbridge(const std::filesystem::path& dir,
                         const std::vector<std::string>& arguments, const ProgramOptions& options) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecProgram(dir, arguments, options, out[1], err[1]);
  // Parent and child both set the group, so it exists whichever of them runs first.
  setpgid(pid, pid);
  // While the parent held a write end open, its reads would never see end of file.
  close(out[1]);
  close(err[1]);
  ProgramRun run;
  Watch watch(pid, options, run);
  pollfd pipes[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0 && watch.Turn()) {
    const int ready = poll(pipes, 2, watch.Wait());
    // A time-out and an interrupted poll both lead back to Turn.
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up can come without POLLIN, so any event leads to a read; a result of 0 then closes
      // the pipe. poll skips entries whose descriptor is -1.
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(pipes[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      close(pipes[i].fd);
      pipes[i].fd = -1;
      --open_pipes;
    }
  }
  for (const pollfd& pipe : pipes) {
    if (pipe.fd >= 0) close(pipe.fd);
  }
  // It may close its output and still go on.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (!watch.Turn()) {
      // Turn has just sent SIGKILL, so this blocking wait only reaps the child.
      waitpid(pid, &status, 0);
      break;
    }
    usleep(static_cast<useconds_t>(std::min(watch.Wait(), 10) * 1000));
  }
  // Exit code 3 gives 3; death by SIGKILL gives -9.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}
