// A command running in a real terminal: a detached tmux session on a private
// server, 80 x 25 by default, for end-to-end tests of the console. The test
// sends keys, reads the pane as UTF-8 text and waits for the command's exit
// code. The server is killed when the session object goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TmuxSession {
 public:
  struct Options {
    // Where the command runs; the current directory when empty.
    std::filesystem::path working_dir;
    std::string term = "tmux-256color";
    int columns = 80;
    int rows = 25;
    // Added to (or replacing) the standard environment of the command.
    std::vector<std::pair<std::string, std::string>> environment;
  };

  static constexpr std::chrono::milliseconds kDefaultWait{10000};

  // Whether tmux can be run here (tests skip themselves when it cannot).
  static bool Available();

  // `command` is a shell command line written by the test.
  explicit TmuxSession(const std::string& command);
  TmuxSession(const std::string& command, const Options& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether the session could be started at all.
  bool started() const { return started_; }

  // Keys by tmux name: "F4", "Escape", "Enter", "Up", "C-c", ...
  void SendKeys(std::initializer_list<std::string_view> keys) const;
  // Literal text, typed character by character.
  void SendText(std::string_view text) const;
  void Resize(int columns, int rows) const;
  // Closes the pane as a sysop closes the terminal window: its processes
  // get the hang-up and the terminal is gone.
  void KillPane() const;

  // The visible pane, one line per row; with_attributes keeps the SGR
  // sequences of colours and blink.
  std::string Capture(bool with_attributes = false) const;
  // Polls until the pane shows `text`; false when it did not in time.
  bool WaitForText(std::string_view text, std::chrono::milliseconds wait = kDefaultWait) const;
  // Polls until the command has ended; its exit code, or nullopt on timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds wait = kDefaultWait) const;
  // A tmux format evaluated for the pane, such as "#{alternate_on}".
  std::string Format(std::string_view format) const;
  // Polls until the format gives `expected`; false when it did not in time.
  bool WaitForFormat(std::string_view format, std::string_view expected,
                     std::chrono::milliseconds wait = kDefaultWait) const;

 private:
  std::string Tmux(std::vector<std::string> args, int* status = nullptr) const;

  std::string socket_;
  std::filesystem::path state_dir_;
  std::filesystem::path exit_file_;
  bool started_ = false;
};
