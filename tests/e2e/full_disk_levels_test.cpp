// The real program on a disk that is full, at many levels from nothing free
// to enough, with the whole installation, the working directory alone, or
// FBB's import directory and the outbound directory on the small disk. The
// run that meets the full disk may stop anywhere; after space is freed one
// more run must leave every message delivered exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/crash_gateway.h"
#include "support/exactly_once.h"
#include "support/gateway_peers.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFatalReport[] = "OOPS! Tarnbridge has detected an fatal error.";

enum class OnSmallDisk { kEverything, kWorkingDirectory, kFbbAndOutbound };

struct Level {
  OnSmallDisk place;
  std::size_t free_bytes;
  bool enough;         // the most free space: the run must then not meet a full disk
  fs::path elsewhere;  // a directory beside the small disk
  fs::path findings;   // what went wrong, one line each; empty when nothing
  fs::path details;    // the count and the transcripts, for the message
};

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Where a directory of the installation lies when it is not in the working
// directory (empty when it is).
fs::path PlaceOf(std::string_view name, const Level& level, const fs::path& disk) {
  switch (level.place) {
    case OnSmallDisk::kEverything:
      return {};
    case OnSmallDisk::kWorkingDirectory:
      return level.elsewhere;
    case OnSmallDisk::kFbbAndOutbound:
      return name == crash::kFbbImport || name == crash::kOutbound ? disk : fs::path();
  }
  return {};
}

// The installation's root, with each directory that lies elsewhere reached
// through a link, as the settings would name it.
fs::path LayOut(const Level& level, const fs::path& disk) {
  const bool working_on_disk = level.place != OnSmallDisk::kFbbAndOutbound;
  const fs::path root = (working_on_disk ? disk : level.elsewhere) / "gateway";
  fs::create_directories(root);
  for (const char* name : {crash::kFbbImport, crash::kOutbound, crash::kInbound, crash::kExport}) {
    const fs::path place = PlaceOf(name, level, disk);
    if (place.empty()) continue;
    fs::create_directories(place / name);
    fs::create_directory_symlink(place / name, root / name);
  }
  return root;
}

// What a run must say of itself: the fatal report and status 1, or neither.
std::string StatusFinding(const char* which, const ProgramRun& run, bool may_fail) {
  const bool reported = run.out.find(kFatalReport) != std::string::npos;
  if (run.timed_out) return std::string(which) + " run timed out\n";
  if (run.status == 0 && !reported) return "";
  if (may_fail && run.status == 1 && reported) return "";
  return std::string(which) + " run: status " + std::to_string(run.status) +
         (reported ? " after the fatal report\n" : " without the fatal report\n");
}

int FillRunFreeRun(const fs::path& disk, void* context) {
  const Level& level = *static_cast<const Level*>(context);
  const fs::path root = LayOut(level, disk);
  const crash::Expectations fed = crash::PrepareGateway(root, crash::Scale{});
  // The mailer delivered them a while ago.
  const auto delivered = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : fs::directory_iterator(root / crash::kInbound)) {
    fs::last_write_time(entry.path(), delivered);
  }
  crash::Fbb fbb(root);
  crash::Mailer mailer(root);
  crash::FillDiskLeaving(disk / "ballast", level.free_bytes);

  const ProgramRun full = RunTarnbridge(root, {"run"});
  std::string findings = StatusFinding("the full disk's", full, !level.enough);
  for (const std::string& line : crash::Installation(root, fed).PublishedProblems()) {
    findings += "on the full disk: " + line + "\n";
  }
  fbb.Import();
  mailer.Collect();
  fs::remove(disk / "ballast");

  const ProgramRun freed = RunTarnbridge(root, {"run"});
  findings += StatusFinding("the next", freed, false);
  fbb.Import();
  mailer.Collect();
  for (const std::string& line : crash::MailOnItsWay(root)) findings += "left: " + line + "\n";
  for (const std::string& name : crash::PacketsSetAside(root))
    findings += "set aside: " + name + "\n";
  const crash::DeliveryCount count = crash::CountDeliveries(fed, mailer.collected(), fbb.imports());
  if (!count.ExactlyOnce()) findings += "not exactly once\n";
  Write(level.findings, findings);
  Write(level.details, count.Report() + "--- on the full disk:\n" + full.out +
                           "--- after space was freed:\n" + freed.out);
  return 0;
}

}  // namespace

TEST(FullDiskLevelsTest, AFullDiskAtAnyLevelThenSpaceFreedDeliversEveryMessageOnce) {
  const struct {
    OnSmallDisk place;
    const char* name;
  } places[] = {{OnSmallDisk::kEverything, "the whole installation"},
                {OnSmallDisk::kWorkingDirectory, "the working directory"},
                {OnSmallDisk::kFbbAndOutbound, "FBB's import and the outbound directory"}};
  crash::ScratchDir dir;
  for (const auto& [place, name] : places) {
    // Kilobytes left free, in whole pages of the small disk: from none to
    // enough for the whole run, finest where the working MAIL.IN grows.
    constexpr std::size_t kLevels[] = {0, 4, 8, 12, 16, 24, 32, 48, 64, 80, 96, 112, 128, 1024};
    for (const std::size_t kilobytes : kLevels) {
      const std::size_t free_bytes = kilobytes * 1024;
      SCOPED_TRACE(std::string(name) + " on a disk with " + std::to_string(free_bytes) +
                   " bytes free");
      const fs::path here = dir.path() / std::to_string(free_bytes) / name;
      fs::create_directories(here / "elsewhere");
      fs::create_directories(here / "disk");
      Level level{place,
                  free_bytes,
                  kilobytes == std::end(kLevels)[-1],
                  here / "elsewhere",
                  here / "findings",
                  here / "details"};
      const int code = crash::RunWithPrivateTmpfs(here / "disk", 8 << 20, FillRunFreeRun, &level);
      if (code == crash::kNoPrivateMount) {
        GTEST_SKIP() << "no private tmpfs can be mounted here";
      }
      ASSERT_EQ(code, 0);
      EXPECT_EQ(crash::ReadBytes(level.findings), "") << crash::ReadBytes(level.details);
    }
  }
}
