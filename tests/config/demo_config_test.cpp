// The demo working directory ships binary files that the save code and the
// packet layout make (examples/make_demo.cpp). They are made again here and
// must match the committed copies byte for byte, so a change of a record
// layout can never leave a stale demo behind.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/work_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kCommittedDemo = fs::path(TARNBRIDGE_SOURCE_ROOT) / "examples" / "demo";

int RunGenerator(const fs::path& target) {
  std::string program = TARNBRIDGE_MAKE_DEMO;
  std::string argument = target.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(DemoConfigTest, CommittedBinaryFilesAreWhatTheGeneratorWrites) {
  ScopedWorkDir dir;
  const fs::path generated = dir.path() / "demo";
  ASSERT_EQ(RunGenerator(generated), 0);

  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(generated)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), generated);
    const fs::path committed = kCommittedDemo / relative;
    SCOPED_TRACE(relative.string());
    ASSERT_TRUE(fs::exists(committed))
        << "not in examples/demo; run tarnbridge_make_demo examples/demo";
    EXPECT_TRUE(Bytes(entry.path()) == Bytes(committed))
        << "examples/demo is stale; run tarnbridge_make_demo examples/demo";
    ++compared;
  }
  // The four configuration files and the inbound packet.
  EXPECT_EQ(compared, 5);
}

}  // namespace
