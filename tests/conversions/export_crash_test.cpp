// The export run stopped before any of its writes: a mailer never sees half
// a packet, FBBMAIL (under its own name or the one the run takes it by) is
// gone only when its packet is complete, and the next
// run finishes what the stopped one began.
#include <gtest/gtest.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "conversions/export_run.h"
#include "conversions/export_test_setup.h"
#include "support/child_test.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace export_setup;

void PrepareExport(const ScopedWorkDir& dir) {
  dir.MakeDir(kOutbound);
  dir.WriteFile(fs::path(kExportDir) / "fbbmail", ReadFixture("export/fbbmail"));
}

// The child of the crash test below: one export run in the directory the
// parent made current.
TEST(ExportCrashChild, DISABLED_Run) {
  if (std::getenv("TARNBRIDGE_CRASH_AFTER") == nullptr) GTEST_SKIP();
  const Configuration config = ConfigureGateway();
  TestRun().Export(config);
}

// Whatever a mailer would take: files named *.pkt in any case.
std::vector<std::string> PacketsIn(const ScopedWorkDir& dir) {
  std::vector<std::string> packets;
  for (const std::string& name : Listing(dir.path() / kOutbound)) {
    if (Lower(name).ends_with(".pkt")) packets.push_back(dir.ReadFile(fs::path(kOutbound) / name));
  }
  return packets;
}

// Complete: the whole run's packet, or one that differs from it only in
// the MSGID serials (a later run that had to draw another name).
void ExpectComplete(const std::string& packet, const std::string& reference) {
  ASSERT_EQ(packet.size(), reference.size());
  EXPECT_EQ(packet.substr(0, 58), reference.substr(0, 58));
  EXPECT_TRUE(packet.ends_with(std::string("\r\0\0\0", 4)));
}

TEST(ExportCrashTest, StopAnywhereLosesNoMessageAndShowsNoHalfPacket) {
  std::string reference;
  {
    ScopedWorkDir dir;
    PrepareExport(dir);
    const Configuration config = ConfigureGateway();
    TestRun().Export(config);
    const std::vector<std::string> packets = PacketsIn(dir);
    ASSERT_EQ(packets.size(), 1u);
    reference = packets.front();
  }
  int status = -SIGKILL;
  for (int crash_before = 1; status == -SIGKILL; ++crash_before) {
    SCOPED_TRACE(crash_before);
    ASSERT_LT(crash_before, 500);
    ScopedWorkDir dir;
    PrepareExport(dir);
    status = RunCrashingChild("ExportCrashChild.DISABLED_Run", crash_before);
    ASSERT_TRUE(status == -SIGKILL || status == 0) << status;

    const std::vector<std::string> published = PacketsIn(dir);
    for (const std::string& packet : published) EXPECT_EQ(packet, reference);
    // The run takes FBBMAIL by renaming it; under either name it still waits.
    if (!dir.Exists("EXPORT/fbbmail") && !dir.Exists("EXPORT/fbbmail.run")) {
      EXPECT_EQ(published.size(), 1u);
    }

    const Configuration config = ConfigureGateway();
    TestRun().Export(config);
    UseRealClock();
    EXPECT_EQ(Listing(dir.path() / kExportDir), std::vector<std::string>{});
    const std::vector<std::string> after = PacketsIn(dir);
    ASSERT_FALSE(after.empty());
    for (const std::string& packet : after) ExpectComplete(packet, reference);
  }
}

}  // namespace
