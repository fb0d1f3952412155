// The built program run as a sysop's shell, cron or systemd would run it: in
// a directory, with arguments, standard input from /dev/null (or another
// file), standard output and error caught apart, and a time limit after
// which it is killed, so that a hang fails its test instead of blocking the
// suite.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit code, or -signal
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::chrono::milliseconds limit = std::chrono::seconds(20);
  std::filesystem::path input = "/dev/null";
  // Set in the program's environment, over what the test has.
  std::vector<std::pair<std::string, std::string>> environment;
};

ProgramRun RunTarnbridge(const std::filesystem::path& dir,
                         const std::vector<std::string>& arguments,
                         const ProgramOptions& options = {});
