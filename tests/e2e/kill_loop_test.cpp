// The real program run again and again between FBB and a mailer that keep
// feeding it, as a timer runs it beside them, each run ended at a random
// moment by a stop signal, SIGKILL or nothing. However the runs end, every
// message fed in either direction must come out on the other side exactly
// once, with FBB's import directory beside the working directory and on
// another file system (the hand-over copies). The loop is seeded: the seed
// is printed, and TARNBRIDGE_KILL_LOOP_SEED repeats a loop (the moments are
// measured in milliseconds, so a repeat stops close to, not exactly at, the
// same changes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/crash_gateway.h"
#include "support/exactly_once.h"
#include "support/gateway_peers.h"
#include "support/program_run.h"
#include "support/stopped_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 100;
constexpr int kBodyLines = 3;
constexpr char kFatalReport[] = "OOPS! Tarnbridge has detected an fatal error.";

std::uint32_t LoopSeed() {
  if (const char* fixed = std::getenv("TARNBRIDGE_KILL_LOOP_SEED")) {
    return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10));
  }
  return std::random_device{}();
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGKILL:
      return "SIGKILL";
    default:
      return "no signal";
  }
}

// FBB and the mailer with fresh mail to feed: every message and packet
// gets a number of its own, and what it must deliver is added to `fed`.
class Feed {
 public:
  Feed(const fs::path& root, crash::Expectations& fed) : fbb_(root), mailer_(root), fed_(fed) {}

  // FBB forwards a bulletin, a netmail, an echomail or a request for a
  // circular, as `kind` says (0-9).
  void FbbForwards(int kind) {
    ++message_;
    if (kind < 3) return fbb_.Forward(crash::ExportBulletin(message_, kBodyLines, fed_));
    if (kind < 6) return fbb_.Forward(crash::ExportNetmail(message_, kBodyLines, fed_));
    if (kind < 9) return fbb_.Forward(crash::ExportEchomail(message_, kBodyLines, fed_));
    // Fixed width: one circular's token is no part of another's.
    char token[16];
    std::snprintf(token, sizeof token, "all-%05d", message_);
    fbb_.Forward(crash::ExportCircular("PA1AAA", token, fed_));
  }
  void MailerDelivers(bool in_place) {
    ++packet_;
    mailer_.Deliver(crash::InboundPacketName(packet_),
                    crash::InboundPacket(packet_, kBodyLines, fed_), in_place);
  }
  // Whatever is still waiting (a forward held by the gateway's lock, half a
  // packet) is finished.
  void Finish() {
    fbb_.Forward("");
    mailer_.Finish();
  }
  bool Done() const { return !fbb_.Waiting(); }

  crash::Fbb& fbb() { return fbb_; }
  crash::Mailer& mailer() { return mailer_; }

 private:
  crash::Fbb fbb_;
  crash::Mailer mailer_;
  crash::Expectations& fed_;
  int message_ = 0;
  int packet_ = 0;
};

// What the peers do during one run, at fixed moments of it (in thousandths
// of the run's expected length), so that a seed draws the same plan
// whatever the machine's speed.
struct Event {
  enum What { kFbbForwards, kMailerDelivers, kFbbImports, kMailerCollects } what;
  int at_permille;
  int detail;  // the kind of message; for a packet, below 2 when written in place
};

struct RunPlan {
  int signal = 0;  // 0: none
  int stop_permille = 0;
  std::vector<int> forward_kinds;  // before the run
  std::vector<bool> in_place;      // the packets delivered before the run
  std::vector<Event> meanwhile;
};

RunPlan DrawPlan(std::mt19937& random) {
  const auto draw = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGKILL, 0};
  RunPlan plan;
  plan.signal = kSignals[draw(0, 4)];
  plan.stop_permille = draw(0, 1000);
  plan.forward_kinds.resize(draw(0, 40));
  for (int& kind : plan.forward_kinds) kind = draw(0, 9);
  plan.in_place.resize(draw(0, 12));
  for (std::size_t i = 0; i < plan.in_place.size(); ++i) plan.in_place[i] = draw(0, 4) == 0;
  for (const Event::What what :
       {Event::kFbbForwards, Event::kMailerDelivers, Event::kFbbImports, Event::kMailerCollects}) {
    plan.meanwhile.push_back({what, draw(0, 1000), draw(0, 9)});
  }
  std::sort(plan.meanwhile.begin(), plan.meanwhile.end(),
            [](const Event& a, const Event& b) { return a.at_permille < b.at_permille; });
  return plan;
}

void Happen(const Event& event, Feed& feed) {
  switch (event.what) {
    case Event::kFbbForwards:
      return feed.FbbForwards(event.detail);
    case Event::kMailerDelivers:
      return feed.MailerDelivers(event.detail < 2);
    case Event::kFbbImports:
      return feed.fbb().Import();
    case Event::kMailerCollects:
      return feed.mailer().Collect();
  }
}

long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

struct PlannedRun {
  ProgramRun result;
  long stop_ms = -1;  // when the signal was due; -1 without one
  long took_ms = 0;
};

// One run of the program with the peers at work before and during it;
// `window` is how long the run is expected to take.
PlannedRun RunWithPeers(const fs::path& root, const RunPlan& plan, long window, Feed& feed) {
  for (const int kind : plan.forward_kinds) feed.FbbForwards(kind);
  for (const bool in_place : plan.in_place) feed.MailerDelivers(in_place);
  PlannedRun run;
  ProgramOptions options;
  if (plan.signal != 0) {
    run.stop_ms = window * plan.stop_permille / 1000;
    options.stop = ProgramOptions::Stop{plan.signal, std::chrono::milliseconds(run.stop_ms)};
  }
  std::size_t done = 0;
  const auto start = std::chrono::steady_clock::now();
  options.meanwhile = [&] {
    const long now = MillisecondsSince(start);
    for (; done < plan.meanwhile.size() && plan.meanwhile[done].at_permille * window / 1000 <= now;
         ++done) {
      Happen(plan.meanwhile[done], feed);
    }
  };
  run.result = RunTarnbridge(root, {"run"}, options);
  run.took_ms = MillisecondsSince(start);
  // What the run ended too early for happens after it.
  for (; done < plan.meanwhile.size(); ++done) Happen(plan.meanwhile[done], feed);
  return run;
}

// The run's line for the trail of the loop.
std::string Trail(int index, const RunPlan& plan, const PlannedRun& run) {
  std::string line = "run " + std::to_string(index) + ": " + SignalName(plan.signal);
  if (run.stop_ms >= 0) line += " at " + std::to_string(run.stop_ms) + " ms";
  if (!run.result.stopped) line += " (ended first)";
  return line + ", " + std::to_string(run.took_ms) + " ms, status " +
         std::to_string(run.result.status) + "\n";
}

// The loop in an installation whose FBB import directory is `fbb_import`
// (empty: in the working directory).
void KillLoop(std::uint32_t seed, const fs::path& fbb_import) {
  std::mt19937 random(seed);
  crash::ScratchDir dir;
  const fs::path root = dir.path();
  if (!fbb_import.empty()) fs::create_directory_symlink(fbb_import, root / crash::kFbbImport);
  crash::Expectations fed = crash::PrepareGateway(root, crash::Scale{0, 0, 0, 0, kBodyLines});
  Feed feed(root, fed);
  // How long a run takes, after the last ones that were not stopped; the
  // stops fall within it and a little after.
  long expected_ms = 150;
  std::string trail;
  for (int index = 1; index <= kRuns; ++index) {
    const RunPlan plan = DrawPlan(random);
    // What a killed run left stays until a later run gets as far as its
    // clearing up.
    const std::vector<std::string> left_before = crash::OwnFilesLeft(root);
    const PlannedRun run = RunWithPeers(root, plan, expected_ms * 5 / 4, feed);
    const ProgramRun& result = run.result;
    trail += Trail(index, plan, run);
    SCOPED_TRACE(trail);
    ASSERT_FALSE(result.timed_out) << result.out << result.err;
    EXPECT_EQ(result.out.find(kFatalReport), std::string::npos) << result.out;
    // A stop signal before the program has set up its handling ends it as
    // SIGKILL does, before it has written a line.
    const bool killed = result.stopped && result.status == -plan.signal &&
                        (plan.signal == SIGKILL || result.out.empty());
    if (!killed) {
      EXPECT_EQ(result.status, 0) << result.out << result.err;
      for (const std::string& own : crash::OwnFilesLeft(root)) {
        EXPECT_NE(std::find(left_before.begin(), left_before.end(), own), left_before.end())
            << own << " left by a run that was not killed";
      }
    }
    if (!result.stopped) expected_ms = std::max<long>(5, (expected_ms + run.took_ms) / 2);
  }

  // The feeding ends; runs go on until nothing is left. A packet fresh from
  // the mailer may wait a few seconds for a later run.
  constexpr int kMostCleanRuns = 10;
  int clean_runs = 0;
  std::vector<std::string> left = {"all of it"};
  while (!left.empty() && clean_runs < kMostCleanRuns) {
    if (clean_runs++ > 0) sleep(1);
    feed.Finish();
    feed.fbb().Import();
    const ProgramRun result = RunTarnbridge(root, {"run"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find(kFatalReport), std::string::npos) << result.out;
    feed.fbb().Import();
    feed.mailer().Collect();
    left = crash::MailOnItsWay(root);
  }
  EXPECT_TRUE(left.empty()) << Joined(left);
  ASSERT_TRUE(feed.Done());
  const std::vector<std::string> set_aside = crash::PacketsSetAside(root);
  EXPECT_TRUE(set_aside.empty()) << Joined(set_aside);

  const crash::DeliveryCount count =
      crash::CountDeliveries(fed, feed.mailer().collected(), feed.fbb().imports());
  std::printf("%d runs, then %d clean runs:\n%s", kRuns, clean_runs, count.Report().c_str());
  EXPECT_TRUE(count.ExactlyOnce()) << count.Report() << trail;
}

}  // namespace

TEST(KillLoopTest, RunsStoppedAtRandomBetweenFbbAndTheMailerDeliverEveryMessageOnce) {
  const std::uint32_t seed = LoopSeed();
  std::printf("kill loop seed %u (TARNBRIDGE_KILL_LOOP_SEED=%u repeats it)\n", seed, seed);
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("kill loop seed " + std::to_string(seed));
  {
    SCOPED_TRACE("FBB's import directory in the working directory");
    KillLoop(seed, {});
  }
  // The hand-over then copies MAIL.IN across instead of renaming it.
  crash::ScratchDir other_disk(crash::ScratchDir::kOnDisk);
  crash::ScratchDir probe;
  struct stat here, there;
  ASSERT_EQ(stat(probe.path().c_str(), &here), 0);
  ASSERT_EQ(stat(other_disk.path().c_str(), &there), 0);
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "no second file system for FBB's directory";
  SCOPED_TRACE("FBB's import directory on another file system");
  KillLoop(seed, other_disk.path());
}
