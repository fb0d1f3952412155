// The built program run as a sysop's shell, cron or systemd would run it: in
// a directory, with arguments, standard input from /dev/null (or another
// file), standard output and error caught apart, and a time limit after
// which it is killed, so that a hang fails its test instead of blocking the
// suite.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit code, or -signal
  bool timed_out = false;
  bool stopped = false;  // the stop signal was sent before it ended
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::chrono::milliseconds limit = std::chrono::seconds(20);
  std::filesystem::path input = "/dev/null";
  // Set in the program's environment, over what the test has.
  std::vector<std::pair<std::string, std::string>> environment;
  // A signal sent this long after the start, as a shutdown or a sysop would
  // send it; none when the program has ended by then.
  struct Stop {
    int signal = 0;
    std::chrono::milliseconds after{0};
  };
  std::optional<Stop> stop = std::nullopt;
  // What the program's peers (FBB, a mailer) do while it runs: called every
  // few milliseconds until it has ended.
  std::function<void()> meanwhile = nullptr;
};

ProgramRun RunTarnbridge(const std::filesystem::path& dir,
                         const std::vector<std::string>& arguments,
                         const ProgramOptions& options = {});
