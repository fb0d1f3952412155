/*
 * Forks, turns the child into /proc/self/exe filtered to the one test, and waits for it to end.
 */
#include "support/child_test.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

int RunCrashingChild(const std::string& test, int crash_before) {
  const std::string filter = "--gtest_filter=" + test;
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TARNBRIDGE_CRASH_AFTER", std::to_string(crash_before).c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl("/proc/self/exe", "tests", "--gtest_also_run_disabled_tests", filter.c_str(),
          static_cast<char*>(nullptr));
    // Reached when execl fails; without it the child would run on as a second copy.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
