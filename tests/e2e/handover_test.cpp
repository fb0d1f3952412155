// The real program when MAIL.IN cannot be moved to FBB's import directory:
// the run says so, MAIL.IN stays whole in the working directory, and the
// run after the cause is gone hands it over with everything in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/crash_gateway.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHandOver[] = " Moving MAIL.IN to the MAIL.IN-Dir of FBB...";
constexpr char kWarning[] = " WARNING: MAIL.IN could not be moved, left for the next run";
const crash::Scale kSmall{4, 2, 2, 6, 3};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The first run, made where the move fails; its output is kept in a file
// because a private mount's child cannot hand back more than a code.
struct FailingRun {
  fs::path root;
  fs::path output;
};

int RunIntoFile(void* context) {
  const auto& run = *static_cast<const FailingRun*>(context);
  const crash::RunResult result = crash::RunRealProgram(run.root);
  std::ofstream(run.output) << result.output;
  return result.status;
}

// On a full disk the copy into FBB's directory fails half-way: what it
// wrote there must be gone again, so FBB never sees part of MAIL.IN.
int RunIntoFileOnFullDisk(const fs::path& import_dir, void* context) {
  const int status = RunIntoFile(context);
  constexpr int kLeftInImportDir = 3;
  return status == 0 && !fs::is_empty(import_dir) ? kLeftInImportDir : status;
}

class HandOverTest : public ::testing::Test {
 protected:
  HandOverTest() : gateway_(dir_.path(), crash::PrepareGateway(dir_.path(), kSmall)) {}

  // What must hold after a run whose move failed.
  void ExpectLeftHere(const std::string& output) {
    EXPECT_NE(output.find(std::string(kHandOver) + "\n" + kWarning + "\n"), std::string::npos)
        << output;
    EXPECT_TRUE(fs::is_empty(dir_.path() / crash::kFbbImport));
    ASSERT_TRUE(fs::exists(dir_.path() / "mail.in"));
    std::string problem;
    const auto messages = crash::ParseMailIn(crash::ReadBytes(dir_.path() / "mail.in"), &problem);
    ASSERT_TRUE(messages.has_value()) << problem;
    EXPECT_FALSE(messages->empty());
    const std::vector<std::string> left = crash::OwnFilesLeft(dir_.path());
    EXPECT_TRUE(left.empty()) << Joined(left);
  }

  // The run after the cause is gone hands MAIL.IN over, and nothing is lost.
  void ExpectHandedOverNext() {
    const crash::RunResult next = crash::RunRealProgram(dir_.path());
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_NE(next.output.find(kHandOver), std::string::npos) << next.output;
    EXPECT_EQ(next.output.find(kWarning), std::string::npos) << next.output;
    EXPECT_FALSE(fs::exists(dir_.path() / "mail.in"));
    gateway_.FbbImports();
    ASSERT_EQ(gateway_.fbb_imports().size(), 1u);
    const std::vector<std::string> problems = gateway_.Problems();
    EXPECT_TRUE(problems.empty()) << Joined(problems);
  }

  crash::ScratchDir dir_;
  crash::Installation gateway_;
};

// Permission bits do not stop root; a read-only mount does.
TEST_F(HandOverTest, AReadOnlyImportDirectoryKeepsMailInHere) {
  const FailingRun run{dir_.path(), dir_.path() / "first-run.txt"};
  const int status = crash::RunWithReadOnlyDirectory(dir_.path() / crash::kFbbImport, RunIntoFile,
                                                     const_cast<FailingRun*>(&run));
  if (status == crash::kNoPrivateMount) GTEST_SKIP() << "no private mount here";
  ASSERT_EQ(status, 0);
  const std::string output = crash::ReadBytes(run.output);
  fs::remove(run.output);
  ExpectLeftHere(output);
  ExpectHandedOverNext();
}

TEST_F(HandOverTest, AFullImportDiskKeepsMailInHere) {
  const FailingRun run{dir_.path(), dir_.path() / "first-run.txt"};
  const int status = crash::RunWithPrivateTmpfs(
      dir_.path() / crash::kFbbImport, 4096, RunIntoFileOnFullDisk, const_cast<FailingRun*>(&run));
  if (status == crash::kNoPrivateMount) GTEST_SKIP() << "no private mount here";
  ASSERT_EQ(status, 0) << "3: part of MAIL.IN left in FBB's directory";
  const std::string output = crash::ReadBytes(run.output);
  fs::remove(run.output);
  ExpectLeftHere(output);
  ExpectHandedOverNext();
}

}  // namespace
