// SIGTERM, SIGHUP and SIGINT sent to the real program at random points of a
// large unattended run: it ends at the next point where nothing is
// half-written, with its line in the transcript, removes its own locks and
// temporary files, and the next run delivers the rest.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/crash_gateway.h"
#include "support/stopped_run.h"

namespace {

namespace fs = std::filesystem;

constexpr char kStart[] = " Performing Integrity-Test...OK";
constexpr char kHandOver[] = " Moving MAIL.IN to the MAIL.IN-Dir of FBB...";
constexpr char kFatalReport[] = "OOPS! Tarnbridge has detected an fatal error.";

}  // namespace

TEST(SignalTest, ARunStoppedBySignalLeavesNothingOfItsOwnAndLosesNothing) {
  const crash::Scale large{1000, 200, 200, 1000, 10};
  crash::ScratchDir timing;
  crash::Installation timed(timing.path(), crash::PrepareGateway(timing.path(), large));
  const crash::RunResult whole = crash::RunRealProgram(timing.path());
  ASSERT_EQ(whole.status, 0) << whole.output;
  const long busy = whole.MillisecondsTo(kHandOver) - whole.MillisecondsTo(kStart);
  ASSERT_GT(busy, 0) << whole.output;

  std::mt19937 random(20261224);
  int stopped = 0;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGTERM, SIGHUP, SIGINT}) {
    const long at = std::uniform_int_distribution<long>(0, busy)(random);
    const std::string name = signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT";
    SCOPED_TRACE(name + " " + std::to_string(at) + " ms into a conversion of " +
                 std::to_string(busy) + " ms");
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), large));
    const crash::RunResult run = crash::RunRealProgram(
        dir.path(), crash::KillPlan{kStart, std::chrono::milliseconds(at), signal});

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find(kFatalReport), std::string::npos) << run.output;
    const std::string line = " Stopped by " + name + ", the rest is left for the next run";
    if (run.output.find(line) != std::string::npos) ++stopped;
    ExpectStoppedRunLosesNothing(gateway, dir.path(), true);
  }
  EXPECT_GT(stopped, 0) << "no signal came during a run";
}
