// The gateway loses no message and publishes nothing half-written when it
// stops at any moment: before any change it makes to the file system, killed
// from outside, or on a full disk. Each scenario ends with a run that
// completes, and then every message must have arrived exactly once and no
// bulletin id may stand twice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "console/first_run_dialog.h"
#include "fatal/fatal_report.h"
#include "mail/bid_counter.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "run/run_cycle.h"
#include "support/crash_gateway.h"
#include "support/machine.h"

namespace fs = std::filesystem;

namespace {

constexpr char kConversionChild[] = "CrashChild.DISABLED_Conversion";
constexpr char kSaveChild[] = "CrashChild.DISABLED_SaveConfiguration";
// The crash hook kills the conversion, as a power loss or kill -9 would.
constexpr int kCrashed = -SIGKILL;
constexpr char kFatalReport[] = "OOPS! Tarnbridge has detected an fatal error.";
constexpr char kDiskWriteErrorText[] = "Disk Write Error";

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A run that must complete: it ends with status 0 and without a fatal report.
void CompleteRun(crash::Installation& gateway, int run_index) {
  const crash::RunResult run =
      crash::RunTestChild(gateway.root(), {kConversionChild, 0, run_index});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.output.find(kFatalReport), std::string::npos) << run.output;
  gateway.FbbImports();
}

void ExpectPublishedWhole(const crash::Installation& gateway) {
  const std::vector<std::string> problems = gateway.PublishedProblems();
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

void ExpectNothingLost(const crash::Installation& gateway) {
  const std::vector<std::string> problems = gateway.Problems();
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

std::vector<crash::MailInMessage> Delivered(const crash::Installation& gateway) {
  std::vector<crash::MailInMessage> all;
  for (const std::string& text : gateway.fbb_imports()) {
    std::string problem;
    auto messages = crash::ParseMailIn(text, &problem);
    EXPECT_TRUE(messages) << problem;
    if (messages) all.insert(all.end(), messages->begin(), messages->end());
  }
  return all;
}

using Prepare = std::function<crash::Expectations(const fs::path& root)>;

// Stops the conversion right before its k-th change to the file system, for
// every k the run reaches; returns how many changes the run makes.
int CrashAtEveryPoint(const Prepare& prepare) {
  for (int k = 1;; ++k) {
    SCOPED_TRACE("crash before change " + std::to_string(k));
    if (k > 5000) {
      ADD_FAILURE() << "the run never completes";
      return k;
    }
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), prepare(dir.path()));
    const crash::RunResult first = crash::RunTestChild(dir.path(), {kConversionChild, k, 1});
    if (first.status != kCrashed && first.status != 0) {
      ADD_FAILURE() << "status " << first.status << "\n" << first.output;
      return k;
    }
    ExpectPublishedWhole(gateway);
    gateway.FbbImports();
    // A run held back by FBB leaves the packets for the next one.
    CompleteRun(gateway, 2);
    ExpectNothingLost(gateway);
    if (first.status == 0 || ::testing::Test::HasFailure()) return k - 1;
  }
}

}  // namespace

// The conversion as the program makes it unattended, on a virtual clock so
// that its pauses cost nothing; run only as a child of the tests below, in
// their installation. Its transcript goes to standard output.
TEST(CrashChild, DISABLED_Conversion) {
  ResetMachine();
  UseTestPresentation();
  const char* run = std::getenv("TARNBRIDGE_CRASH_RUN");
  const int index = run == nullptr ? 0 : std::atoi(run);
  UseVirtualClock(DateTime{2026, 12, 22, 5, index % 60, 0});
  const int code = RunGuarded([] { RunGateway(true); });
  for (const std::string& line : TestTranscript()) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  _exit(code);
}

// The sysop's F2 in each editor, and a run's bid save.
TEST(CrashChild, DISABLED_SaveConfiguration) {
  ResetMachine();
  UseTestPresentation();
  const int code = RunGuarded([] {
    InstallFatalErrorReport();
    Configuration config = LoadConfiguration();
    config.Settings.Origin = "Gateway Hilversum, new origin";
    config.Users[5] = {"PA5EEE", "Eva de Boer", "PI8ABC", "1", "035 1234567", "Kerkstraat 5"};
    config.FtoPAreas[3].EchoTag = "NEW.ECHO";
    config.PtoFAreas[2] = {"PKT.DX", "DX", "WW"};
    SaveMainSettings(config);
    SaveUsers(config);
    SaveAreaLists(config);
    BidCounter bids;
    if (bids.LoadBidCounter() == BidFile::kMissing) FirstRunDialog(bids);
    WriteLn(kSavingBidText);
    bids.SaveBidCounter();
  });
  for (const std::string& line : TestTranscript()) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  _exit(code);
}

TEST(GatewayCrashTest, AnUninterruptedRunDeliversEverythingOnce) {
  crash::ScratchDir dir;
  const crash::Scale scale;
  const crash::Expectations expected = crash::PrepareGateway(dir.path(), scale);
  crash::Installation gateway(dir.path(), expected);
  CompleteRun(gateway, 1);
  ExpectNothingLost(gateway);
  ASSERT_EQ(gateway.fbb_imports().size(), 1u);

  // Each inbound message and each answer once, and the INFO bulletin.
  const std::vector<crash::MailInMessage> delivered = Delivered(gateway);
  EXPECT_EQ(delivered.size(), expected.imported.size() + expected.replies.size() + 1);
  EXPECT_EQ(std::count_if(delivered.begin(), delivered.end(),
                          [](const crash::MailInMessage& m) {
                            return m.command.starts_with("SB INFO @ FIDO < SERVER $");
                          }),
            1);
  int packets = 0;
  for (const auto& entry : fs::directory_iterator(dir.path() / crash::kOutbound)) {
    std::string problem;
    const auto messages = crash::ParsePacket(crash::ReadBytes(entry.path()), &problem);
    ASSERT_TRUE(messages) << problem;
    EXPECT_EQ(messages->size(), expected.exported.size());
    ++packets;
  }
  EXPECT_EQ(packets, 1);
}

TEST(GatewayCrashTest, AStopBeforeAnyChangeLosesNothing) {
  const int changes = CrashAtEveryPoint(
      [](const fs::path& root) { return crash::PrepareGateway(root, crash::Scale{}); });
  // Every write, sync, rename and delete of a run with this much mail.
  EXPECT_GE(changes, 100);
  ::testing::Test::RecordProperty("change_points", changes);
}

// More packets than one batch holds: a stop anywhere in a batch, its commit
// or the deletion of its packets imports each packet once.
TEST(GatewayCrashTest, ABacklogOfPacketsStoppedAnywhereLosesNothing) {
  const int changes = CrashAtEveryPoint([](const fs::path& root) {
    return crash::PrepareGateway(root, crash::Scale{1, 1, 1, 140, 1});
  });
  EXPECT_GE(changes, 140);
}

// FBB has not yet taken the last MAIL.IN when the run starts, so the run
// keeps its own and the packets wait; FBB takes its file before the next run.
TEST(GatewayCrashTest, ARunHeldBackByFbbStoppedAnywhereLosesNothing) {
  const int changes = CrashAtEveryPoint([](const fs::path& root) {
    const crash::Expectations expected = crash::PrepareGateway(root, crash::Scale{});
    std::ofstream(root / crash::kFbbImport / "mail.in", std::ios::binary)
        << "SP PA1AAA @ PI8ABC < SERVER\r\nEarlier\r\n\r\n/EX\r\n";
    return expected;
  });
  EXPECT_GT(changes, 0);
}

// FBB's import directory on another file system: the hand-over copies
// MAIL.IN across instead of renaming it.
TEST(GatewayCrashTest, AHandOverToAnotherDiskStoppedAnywhereLosesNothing) {
  crash::ScratchDir other_disk(crash::ScratchDir::kOnDisk);
  crash::ScratchDir probe;
  struct stat here, there;
  ASSERT_EQ(stat(probe.path().c_str(), &here), 0);
  ASSERT_EQ(stat(other_disk.path().c_str(), &there), 0);
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "no second file system for FBB's directory";
  int installations = 0;
  const int changes = CrashAtEveryPoint([&](const fs::path& root) {
    const crash::Expectations expected = crash::PrepareGateway(root, crash::Scale{1, 1, 1, 3, 1});
    const fs::path fbb = other_disk.path() / std::to_string(++installations);
    fs::create_directory(fbb);
    fs::remove(root / crash::kFbbImport);
    fs::create_directory_symlink(fbb, root / crash::kFbbImport);
    return expected;
  });
  EXPECT_GT(changes, 0);
}

// How many changes a whole run of a fresh installation makes: the first crash
// point that the run no longer reaches, less one.
int ChangesOfARun() {
  int reached = 0;  // a crash before this change happens
  int missed = 1;   // a crash before this change does not
  for (;; missed *= 2) {
    crash::ScratchDir dir;
    crash::PrepareGateway(dir.path(), crash::Scale{});
    if (crash::RunTestChild(dir.path(), {kConversionChild, missed, 1}).status == 0) break;
    reached = missed;
  }
  while (missed - reached > 1) {
    const int middle = (reached + missed) / 2;
    crash::ScratchDir dir;
    crash::PrepareGateway(dir.path(), crash::Scale{});
    const bool crashed =
        crash::RunTestChild(dir.path(), {kConversionChild, middle, 1}).status == kCrashed;
    (crashed ? reached : missed) = middle;
  }
  return missed - 1;
}

TEST(GatewayCrashTest, AStopInTheRunAfterACrashLosesNothing) {
  const int changes = ChangesOfARun();
  for (const int percent : {1, 10, 20, 40, 60, 75, 90, 98}) {
    const int first = std::max(1, changes * percent / 100);
    // The second run redoes at least what the first did not reach.
    const int second = std::max(1, (changes - first) / 3);
    SCOPED_TRACE("crash before change " + std::to_string(first) + " of " + std::to_string(changes) +
                 ", then before " + std::to_string(second));
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
    ASSERT_EQ(crash::RunTestChild(dir.path(), {kConversionChild, first, 1}).status, kCrashed);
    gateway.FbbImports();
    ASSERT_EQ(crash::RunTestChild(dir.path(), {kConversionChild, second, 2}).status, kCrashed);
    ExpectPublishedWhole(gateway);
    gateway.FbbImports();
    CompleteRun(gateway, 3);
    ExpectNothingLost(gateway);
  }
}

namespace {

// The changes a conversion's trace lists, with what differs between
// processes masked: the letters drawn for the outbound packet's name (they
// come from the clock) and the process id in the export lock's draft.
std::vector<std::string> TracedChanges(const fs::path& trace) {
  static const std::regex drawn("fbf[a-z]{5}", std::regex::icase);
  // The installation's mark and the process's number in a temporary name.
  static const std::regex own("\\.tb[0-9a-f]+\\.[0-9a-f]+(\\.[0-9]+)?");
  std::vector<std::string> changes;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    line = std::regex_replace(line, drawn, "fbf?????");
    changes.push_back(std::regex_replace(line, own, ".<own>"));
  }
  return changes;
}

// The index of the first traced change that holds `text`, or the count.
std::size_t FirstChangeWith(const std::vector<std::string>& changes, std::string_view text) {
  const auto found = std::find_if(changes.begin(), changes.end(), [text](const std::string& line) {
    return line.find(text) != std::string::npos;
  });
  return static_cast<std::size_t>(found - changes.begin());
}

}  // namespace

// A crash point is worth only as much as its repeatability: a k must name
// the same change whenever the same installation is run, and the trace says
// which change that is.
TEST(GatewayCrashTest, AStopPointNamesTheSameChangeOnEveryRun) {
  crash::ScratchDir traces;
  crash::ScratchDir whole;
  crash::PrepareGateway(whole.path(), crash::Scale{});
  crash::ChildOptions uninterrupted{kConversionChild, 0, 1};
  uninterrupted.crash_trace = traces.path() / "whole.txt";
  ASSERT_EQ(crash::RunTestChild(whole.path(), uninterrupted).status, 0);
  const std::vector<std::string> all = TracedChanges(uninterrupted.crash_trace);
  ASSERT_GT(all.size(), 100u);

  // MAIL.IN, created by the server's answers and closed unsynced, keeps its
  // new name through a power loss: its directory is synced with its data,
  // before the export file goes.
  const auto export_deleted = std::find_if(all.begin(), all.end(), [](const std::string& line) {
    return line.find(" unlink ") != std::string::npos && line.ends_with("/FBBMAIL");
  });
  const std::size_t mail_in_synced = FirstChangeWith(all, " sync mail.in");
  ASSERT_LT(mail_in_synced + 1, static_cast<std::size_t>(export_deleted - all.begin()));
  EXPECT_TRUE(all[mail_in_synced + 1].ends_with(" sync .")) << all[mail_in_synced + 1];

  const std::size_t first_delete = FirstChangeWith(all, " unlink IN/");
  const std::size_t hand_over = FirstChangeWith(all, " FBB/mail.in");
  ASSERT_LT(first_delete, all.size());
  ASSERT_LT(hand_over, all.size());
  for (const std::size_t k :
       {std::size_t{1}, first_delete + 1, all.size() / 2, hand_over + 1, all.size()}) {
    SCOPED_TRACE("crash before change " + std::to_string(k) + ": " + all[k - 1]);
    for (int run = 1; run <= 2; ++run) {
      crash::ScratchDir dir;
      crash::PrepareGateway(dir.path(), crash::Scale{});
      crash::ChildOptions stopped{kConversionChild, static_cast<int>(k), 1};
      stopped.crash_trace =
          traces.path() / ("stopped" + std::to_string(k) + "_" + std::to_string(run) + ".txt");
      ASSERT_EQ(crash::RunTestChild(dir.path(), stopped).status, kCrashed);
      // The trace ends with the change the run stopped before.
      const std::vector<std::string> changes = TracedChanges(stopped.crash_trace);
      EXPECT_EQ(changes, std::vector<std::string>(all.begin(), all.begin() + k));
      if (k == first_delete + 1) {
        const std::string packet = all[first_delete].substr(all[first_delete].rfind(' ') + 1);
        EXPECT_TRUE(fs::exists(dir.path() / packet)) << packet;
      }
      if (k == hand_over + 1) {
        EXPECT_TRUE(fs::exists(dir.path() / "mail.in"));
        EXPECT_FALSE(fs::exists(dir.path() / crash::kFbbImport / "mail.in"));
      }
    }
  }
}

TEST(GatewayCrashTest, AConfigurationSaveStoppedAnywhereLeavesOldOrNewFiles) {
  const char* files[] = {"gate_bbs.cfg", "gate_usr.cfg", "gate_arp.cfg", "gate_arf.cfg",
                         "GATE_BID.BIN"};
  crash::ScratchDir reference;
  crash::PrepareGateway(reference.path(), crash::Scale{});
  std::vector<std::string> before;
  for (const char* name : files) before.push_back(crash::ReadBytes(reference.path() / name));
  ASSERT_EQ(crash::RunTestChild(reference.path(), {kSaveChild}).status, 0);
  std::vector<std::string> after;
  for (const char* name : files) after.push_back(crash::ReadBytes(reference.path() / name));
  for (std::size_t i = 0; i < before.size(); ++i) ASSERT_NE(before[i], after[i]) << files[i];

  int status = kCrashed;
  for (int k = 1; status == kCrashed; ++k) {
    SCOPED_TRACE("crash before change " + std::to_string(k));
    ASSERT_LT(k, 100);
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
    status = crash::RunTestChild(dir.path(), {kSaveChild, k}).status;
    ASSERT_TRUE(status == kCrashed || status == 0) << status;
    ExpectPublishedWhole(gateway);
    for (std::size_t i = 0; i < before.size(); ++i) {
      const std::string now = crash::ReadBytes(dir.path() / files[i]);
      EXPECT_TRUE(now == before[i] || now == after[i]) << files[i];
      if (status == 0) {
        EXPECT_EQ(now, after[i]) << files[i];
      }
    }
  }

  // A disk that fills up within the settings, or within the users.
  for (const rlim_t limit : {rlim_t{100}, rlim_t{1000}}) {
    SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
    crash::ChildOptions limited{kSaveChild};
    limited.file_size_limit = limit;
    const crash::RunResult run = crash::RunTestChild(dir.path(), limited);
    EXPECT_NE(run.output.find(kDiskWriteErrorText), std::string::npos) << run.output;
    ExpectPublishedWhole(gateway);
    for (std::size_t i = 0; i < before.size(); ++i) {
      const std::string now = crash::ReadBytes(dir.path() / files[i]);
      EXPECT_TRUE(now == before[i] || now == after[i]) << files[i];
    }
  }
}

TEST(GatewayCrashTest, TheProgramKilledAnywhereLosesNothing) {
  // Enough mail that the conversion takes a while; the kills fall between
  // the integrity test and the hand-over, where the run changes files.
  const crash::Scale large{1000, 200, 200, 1000, 10};
  constexpr char kStart[] = " Performing Integrity-Test...OK";
  constexpr char kHandOver[] = " Moving MAIL.IN to the MAIL.IN-Dir of FBB...";
  crash::ScratchDir timing;
  crash::Installation timed(timing.path(), crash::PrepareGateway(timing.path(), large));
  const crash::RunResult whole = crash::RunRealProgram(timing.path());
  ASSERT_EQ(whole.status, 0) << whole.output;
  timed.FbbImports();
  ExpectNothingLost(timed);
  const long busy = whole.MillisecondsTo(kHandOver) - whole.MillisecondsTo(kStart);
  ASSERT_GT(busy, 0) << whole.output;

  std::mt19937 random(20261222);
  for (int kill = 0; kill < 4; ++kill) {
    long at = std::uniform_int_distribution<long>(0, busy)(random);
    // Nothing keeps a run alive after its hand-over, so a run faster than
    // the timed one may end before its kill: a fresh installation is then
    // killed earlier.
    for (int attempt = 1;; ++attempt) {
      SCOPED_TRACE("killed " + std::to_string(at) + " ms into a conversion of " +
                   std::to_string(busy) + " ms");
      crash::ScratchDir dir;
      crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), large));
      const crash::RunResult killed =
          crash::RunRealProgram(dir.path(), crash::KillPlan{kStart, std::chrono::milliseconds(at)});
      if (killed.status == 0 && attempt < 5) {
        at /= 2;
        continue;
      }
      EXPECT_EQ(killed.status, -SIGKILL) << killed.output;
      ExpectPublishedWhole(gateway);
      gateway.FbbImports();
      const crash::RunResult rest = crash::RunRealProgram(dir.path());
      ASSERT_EQ(rest.status, 0) << rest.output;
      gateway.FbbImports();
      ExpectNothingLost(gateway);
      break;
    }
  }
}

// A stop signal amid a batch of inbound packets: the packets converted
// before it are committed and deleted, the one it came in is taken back out
// of MAIL.IN and stays, so the next run converts each packet once.
TEST(GatewayCrashTest, AStopSignalAmidABatchImportsEachPacketOnce) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
    const crash::RunResult stopped = crash::RunRealProgram(
        dir.path(),
        crash::KillPlan{" Converting 00005a05.pkt", std::chrono::milliseconds(0), signal});
    ASSERT_NE(stopped.output.find(" Stopped"), std::string::npos) << stopped.output;
    EXPECT_TRUE(fs::exists(dir.path() / crash::kInbound / "00005a3c.pkt"));
    ExpectPublishedWhole(gateway);
    gateway.FbbImports();
    const crash::RunResult rest = crash::RunRealProgram(dir.path());
    ASSERT_EQ(rest.status, 0) << rest.output;
    gateway.FbbImports();
    ExpectNothingLost(gateway);
  }
}

// Killed between the commit of the outbound packet's publication and the
// deletion of the taken export file: the next run finishes the publication
// and deletes the file instead of exporting it again.
TEST(GatewayCrashTest, AKillAroundThePacketsPublicationExportsOnce) {
  crash::ScratchDir traces;
  crash::ScratchDir whole;
  crash::PrepareGateway(whole.path(), crash::Scale{});
  const fs::path trace = traces.path() / "whole.txt";
  ASSERT_EQ(crash::RunRealProgram(whole.path(), {}, trace).status, 0);
  const std::vector<std::string> all = TracedChanges(trace);
  const auto at = [&all](std::string_view operation, std::string_view end) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const std::string& line) {
      return line.find(operation) != std::string::npos && line.ends_with(end);
    });
    return static_cast<int>(found - all.begin()) + 1;
  };
  const int renamed = at(" rename OUT/fbf?????.pkt.<own>.tmp", "OUT/fbf?????.pkt");
  const int deleted = at(" unlink ", "EXPORT/fbbmail.run");
  ASSERT_LT(renamed, deleted);
  ASSERT_LE(deleted, static_cast<int>(all.size()));
  for (const int k : {renamed, renamed + 1, deleted}) {
    SCOPED_TRACE("killed before " + all[k - 1]);
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
    ASSERT_EQ(crash::RunRealProgram(dir.path(), {}, {}, k).status, -SIGKILL);
    ExpectPublishedWhole(gateway);
    gateway.FbbImports();
    const crash::RunResult rest = crash::RunRealProgram(dir.path());
    ASSERT_EQ(rest.status, 0) << rest.output;
    gateway.FbbImports();
    ExpectNothingLost(gateway);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / crash::kOutbound),
                            fs::directory_iterator()),
              1);
  }
}

namespace {

// A conversion whose writes fail: the run must stop through the fatal error
// report and leave everything for the next run.
void ExpectStoppedByDiskError(const crash::RunResult& run) {
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(kFatalReport), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(kDiskWriteErrorText), std::string::npos) << run.output;
}

struct FullDiskRun {
  fs::path gateway;  // the installation, copied onto the small disk and back
  std::size_t free_bytes;
  fs::path output;  // where the run's status and transcript are kept
  // Only the working directory on the small disk; the mailer's and FBB's
  // directories stay where they are.
  bool only_working_dir = false;
};

int ConvertOnFullDisk(const fs::path& disk, void* context) {
  const FullDiskRun& run = *static_cast<const FullDiskRun*>(context);
  const fs::path copy = disk / "gateway";
  fs::create_directory(copy);
  for (const auto& entry : fs::directory_iterator(run.gateway)) {
    const fs::path target = copy / entry.path().filename();
    if (run.only_working_dir && entry.is_directory()) {
      fs::create_directory_symlink(entry.path(), target);
    } else {
      fs::copy(entry.path(), target, fs::copy_options::recursive);
    }
  }
  crash::FillDiskLeaving(disk / "ballast", run.free_bytes);
  const crash::RunResult result = crash::RunTestChild(copy, {kConversionChild, 0, 1});
  std::ofstream(run.output, std::ios::binary) << result.status << "\n" << result.output;
  for (const auto& entry : fs::directory_iterator(run.gateway)) {
    if (!run.only_working_dir || !entry.is_directory()) fs::remove_all(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(copy)) {
    if (!entry.is_symlink()) {
      fs::copy(entry.path(), run.gateway / entry.path().filename(), fs::copy_options::recursive);
    }
  }
  return 0;
}

}  // namespace

TEST(GatewayFullDiskTest, AFileSizeLimitStopsTheRunAndLosesNothing) {
  crash::ScratchDir reference;
  crash::Installation whole(reference.path(),
                            crash::PrepareGateway(reference.path(), crash::Scale{}));
  CompleteRun(whole, 1);
  ASSERT_EQ(whole.fbb_imports().size(), 1u);
  const rlim_t mail_in = whole.fbb_imports().front().size();

  // In the packet, in the server's answers, amid the import, in the INFO bulletin.
  for (const rlim_t limit : {rlim_t{1000}, rlim_t{5000}, mail_in / 2, mail_in - 100}) {
    SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
    crash::ScratchDir dir;
    crash::Installation gateway(dir.path(), crash::PrepareGateway(dir.path(), crash::Scale{}));
    crash::ChildOptions limited{kConversionChild, 0, 1};
    limited.file_size_limit = limit;
    ExpectStoppedByDiskError(crash::RunTestChild(dir.path(), limited));
    ExpectPublishedWhole(gateway);
    gateway.FbbImports();
    CompleteRun(gateway, 2);
    ExpectNothingLost(gateway);
  }
}

TEST(GatewayFullDiskTest, AFullDiskStopsTheRunAndLosesNothing) {
  // The whole installation on the small disk fills up in the export or in
  // the first packets (each packet deleted frees more than it adds); the
  // working directory alone fills up amid the import and at its end.
  const struct {
    std::size_t free_bytes;
    bool only_working_dir;
  } cases[] = {{0, false}, {4096, false}, {8192, false}, {16384, true}, {65536, true}};
  for (const auto& [free_bytes, only_working_dir] : cases) {
    SCOPED_TRACE(std::to_string(free_bytes) + " bytes free" +
                 (only_working_dir ? " in the working directory" : ""));
    crash::ScratchDir dir;
    const fs::path root = dir.path() / "gateway";
    fs::create_directories(root);
    fs::create_directories(dir.path() / "disk");
    crash::Installation gateway(root, crash::PrepareGateway(root, crash::Scale{}));
    FullDiskRun run{root, free_bytes, dir.path() / "run.txt", only_working_dir};
    const int code =
        crash::RunWithPrivateTmpfs(dir.path() / "disk", 8 << 20, ConvertOnFullDisk, &run);
    if (code == crash::kNoPrivateMount) {
      GTEST_SKIP() << "no private tmpfs can be mounted here: a full disk is then covered only by "
                      "the file-size limit (EFBIG), not by ENOSPC";
    }
    ASSERT_EQ(code, 0);
    const std::string recorded = crash::ReadBytes(run.output);
    crash::RunResult result;
    result.status = std::atoi(recorded.c_str());
    result.output = recorded.substr(recorded.find('\n') + 1);
    ExpectStoppedByDiskError(result);
    ExpectPublishedWhole(gateway);
    gateway.FbbImports();
    CompleteRun(gateway, 2);
    ExpectNothingLost(gateway);
  }
}
