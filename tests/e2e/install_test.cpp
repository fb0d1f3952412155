// `cmake --install` of this build into a fresh prefix: the program, the manual
// page and the documentation land where a sysop looks for them, and the page
// renders without a warning from man or groff.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/work_dir.h"

// Runs external tools one at a time, waiting for each and taking its exit status and both output
// streams back through files. The single test installs into a prefix inside its own scratch
// directory, and the later steps read from that prefix, so a failed install ends the test at once.
// The installed program, man and groff are started through the same helper as the install itself.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolResult {
  // Stays -1, which no exit code can equal, when the tool could not be started or was ended by a
  // signal.
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs a program without a shell; its output goes to files beside `scratch`.
ToolResult RunTool(const fs::path& scratch, std::vector<std::string> args,
                   const std::vector<std::string>& extra_env = {}) {
  // Files rather than pipes: a tool with much output cannot block on a full pipe while waitpid
  // waits for it. Calls with the same scratch directory reuse both names, so each truncates them
  // and reads them back before returning.
  const fs::path out_file = scratch / "tool.out";
  const fs::path err_file = scratch / "tool.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The extra entries go first, so a lookup from the front, as in glibc's getenv, finds
  // MANWIDTH=80 before an inherited MANWIDTH.
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  // Pointers are taken only once env_text is complete, as its growth could move the strings they
  // point into.
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);

  ToolResult result;
  pid_t pid = 0;
  // A bare name such as "man" is searched for in PATH; a name with a slash is used as a path.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = Bytes(out_file);
  result.err = Bytes(err_file);
  return result;
}

TEST(InstallTest, InstallsProgramManualPageAndDocumentation) {
  ScopedWorkDir dir;
  const fs::path prefix = dir.path() / "prefix";
  const ToolResult install =
      RunTool(dir.path(),
              {TARNBRIDGE_CMAKE, "--install", TARNBRIDGE_BUILD_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const fs::path program = prefix / "bin" / "tarnbridge";
  ASSERT_TRUE(fs::exists(program));
  EXPECT_EQ(access(program.c_str(), X_OK), 0);
  const ToolResult version = RunTool(dir.path(), {program.string(), "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tarnbridge 1.0n\n");

  const fs::path doc = prefix / "share" / "doc" / "tarnbridge";
  EXPECT_EQ(Bytes(doc / "README.md"), Bytes(fs::path(TARNBRIDGE_SOURCE_ROOT) / "README.md"));
  EXPECT_EQ(Bytes(doc / "LICENSE"), Bytes(fs::path(TARNBRIDGE_SOURCE_ROOT) / "LICENSE"));
  for (const char* file :
       {"GATE_BBS.CFG", "GATE_USR.CFG", "GATE_ARP.CFG", "GATE_ARF.CFG", "GATE_BID.BIN",
        "TARNBR.MAN", "fbb/export/FBBMAIL", "fido/in/0a1b2c3d.pkt"}) {
    EXPECT_TRUE(fs::exists(doc / "demo" / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(doc / "demo" / "fido" / "out"));
  EXPECT_TRUE(fs::is_directory(doc / "demo" / "fbb" / "import"));

  const fs::path page = prefix / "share" / "man" / "man1" / "tarnbridge.1";
  ASSERT_TRUE(fs::exists(page));
  const ToolResult man = RunTool(dir.path(), {"man", "--warnings", "-l", page.string()},
                                 {"MANWIDTH=80", "LANG=C.UTF-8"});
  EXPECT_EQ(man.status, 0) << man.err;
  // Warnings need not change the exit status, so stderr must be empty as well.
  EXPECT_EQ(man.err, "");
  EXPECT_NE(man.out.find("SYNOPSIS"), std::string::npos);
  EXPECT_NE(man.out.find("FBBMAIL"), std::string::npos);
  // -z drops the formatted page and -ww turns on all warnings, leaving only the diagnostics.
  const ToolResult groff = RunTool(dir.path(), {"groff", "-man", "-ww", "-z", page.string()});
  EXPECT_EQ(groff.status, 0) << groff.err;
  EXPECT_EQ(groff.err, "");
}

}  // namespace
