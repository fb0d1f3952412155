#include "run/run_cycle.h"

#include <optional>
#include <utility>

#include "fatal/fatal_report.h"
#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "config/version.h"
#include "mail/bid_counter.h"
#include "mail/commit_record.h"
#include "mail/log_file.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "conversions/export_run.h"
#include "conversions/fbb_lock.h"
#include "conversions/import_run.h"
#include "conversions/info_bulletin.h"
#include "conversions/safe_point.h"
#include "console/console_colours.h"
#include "console/console_report.h"
#include "console/main_menu.h"
#include "console/primitives.h"
#include "console/screen_images.h"
#include "run/integrity_test.h"
#include "run/leftovers.h"
#include "platform/clock.h"
#include "platform/dos_names.h"
#include "platform/file_move.h"
#include "platform/posix_file.h"
#include "platform/run_lock.h"
#include "platform/stop_signals.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr unsigned kAfterRunPause = 2500;
constexpr unsigned kAfterRedrawPause = 1000;

// Nobody watches an unattended run: it has no splash to wait over.
void StartUp(bool unattended) {
  if (unattended) LetInterruptStop();
  InstallFatalErrorReport();
  ShowMainScreen();
  if (unattended) return;
  ShowSplash();
  DiagonalSweep(InitSweepTable(), 25, 7, 55, 18, colour::kWhite);
}

// A table whose file is missing keeps what the cycle before held.
void CycleTop(Configuration& config) {
  Window(1, 1, kScreenColumns, kScreenRows);
  TextColor(colour::kConsoleForeground);
  TextBackground(colour::kConsoleBackground);
  config.PtoFAreaCount = kTableEntries;
  ShowMainScreen();
  TextColor(colour::kConsoleForeground);
  config = LoadConfiguration(std::move(config));
}

void OpenRunWindow() {
  TextBackground(colour::kBoxBackground);
  OpenBox(0, 4, 81, 23, colour::kBoxForeground, colour::kBoxBackground);
  ClrScr();
  TextColor(colour::kBoxTitle);
  WriteLn(RunHeader());
  TextColor(colour::kBoxText);
}

// MAIL.IN in FBB's directory under the name it has here, which its lock
// follows.
std::string FbbMailInName(const Configuration& config) {
  return config.Settings.MailInDir + "\\" + posix_file::BaseNameOf(ResolveDosName("MAIL.IN"));
}

// FBB imports MAIL.IN from its own directory; while the import run found an
// older one still waiting there, ours stays here and collects more. A
// message cut off by an earlier run's failed write must not reach FBB, and
// this run may not have opened MAIL.IN since: opening it drops that message.
// The move holds FBB's lock beside the file, which FBB and another gateway
// on the same BBS respect, as FBB itself does while it imports.
void HandOverMailIn(const Configuration& config, MailInWriter& mail_in, bool allowed,
                    RunReport& report) {
  if (!FileExists("MAIL.IN") || !allowed) return;
  mail_in.OpenMailIn();
  mail_in.CloseMailIn();
  report.Line(" Moving MAIL.IN to the MAIL.IN-Dir of FBB...");
  ExportFileLock fbb_lock;
  const ExportFileLock::Outcome locked = fbb_lock.TryAcquire(FbbMailInName(config));
  if (locked == ExportFileLock::Outcome::kHeld) {
    report.Line(" MAIL.IN is locked by FBB, left for the next run");
    return;
  }
  // Copied to another file system, MAIL.IN is in FBB's directory once the
  // copy is renamed there: the record says so first, so that a run stopped
  // before the source is gone deletes it instead of handing it over again.
  std::optional<CommitRecord> recorded;
  const BeforeRename record_move = [&](const std::string& copy, const std::string& target) {
    recorded = mail_in.CommitMailIn({{}, {{copy, target}}, {ResolveDosName("MAIL.IN")}});
  };
  const bool moved = locked != ExportFileLock::Outcome::kNotMade &&
                     MoveFile("MAIL.IN", config.Settings.MailInDir, record_move);
  if (!moved) report.Line(" WARNING: MAIL.IN could not be moved, left for the next run");
  if (recorded && moved) CarryOutCommit(*recorded);
  if (recorded && !moved) {
    // The copy was refused its place and is gone: MAIL.IN stays.
    recorded->Renames.clear();
    recorded->Deletions.clear();
    WriteCommitRecord(*recorded);
  }
  fbb_lock.Release();
}

// A missing GATE_BID.BIN is a first run, which the sysop confirms.
void LoadBidCounter(BidCounter& bids, RunReport& report) {
  if (bids.LoadBidCounter() == BidFile::kMissing) report.AskFirstRun(bids);
}

void SaveBidCounter(BidCounter& bids, RunReport& report) {
  report.Line(kSavingBidText);
  bids.SaveBidCounter();
}

// The steps after the integrity test; a stop signal is acted on between
// them, where each has finished what it wrote. Each run has its own bulletin
// counter, loaded from the file the run before saved, and its own counters.
void ConvertUnderLock(const Configuration& config, MailInWriter& mail_in, RunReport& report) {
  FinishStoppedRun(mail_in, report);
  RemoveLeftovers(config);
  BidCounter bids;
  LoadBidCounter(bids, report);
  RunCounters counters;
  CursorOff();
  StopIfRequested(report, mail_in);
  ExportRun(config, mail_in, bids, counters, report);
  StopIfRequested(report, mail_in);
  const bool hand_over_allowed = ImportRun(config, mail_in, bids, counters, report);
  CursorOn();
  SaveBidCounter(bids, report);
  StopIfRequested(report, mail_in);
  UpdateLog(counters, bids.Value(), report);
  PostInfoBulletin(config, mail_in, bids, counters, report);
  StopIfRequested(report, mail_in);
  HandOverMailIn(config, mail_in, hand_over_allowed, report);
}

void End() {
  Window(1, 1, kScreenColumns, kScreenRows);
  // The colour comes first because clearing fills the window with the current attribute.
  TextAttr = StartupTextAttr;
  ClrScr();
}

}  // namespace

std::string RunHeader() {
  return " * " + std::string(kVersionText) + "  * " + FidoDateStamp();
}

bool ConversionRun(Configuration& config, MenuState& menu, MailInWriter& mail_in, bool unattended) {
  ConsoleReport report(!unattended);
  return ConversionRun(config, menu, mail_in, report, unattended);
}

bool ConversionRun(Configuration& config, MenuState& menu, MailInWriter& mail_in, RunReport& report,
                   bool unattended) {
  RunLock lock;
  if (!lock.TryAcquire()) {
    if (unattended) {
      report.Line(" Another run of the gateway is in progress, nothing done");
    } else {
      ShowRunInProgress();
    }
    return true;
  }
  config = TrimConfiguration(std::move(config));
  OpenRunWindow();
  if (!IntegrityTest(config, menu, mail_in)) return false;
  ConvertUnderLock(config, mail_in, report);
  // The sysop reads the run's end while the run still holds the lock, so
  // that a timer's run cannot start under the console's pause.
  if (!unattended) Delay(kAfterRunPause);
  ShowMainScreen();
  if (!unattended) Delay(kAfterRedrawPause);
  lock.Release();
  return true;
}

void RunGateway(bool unattended) {
  StartUp(unattended);
  // The one writer of MAIL.IN: the runs' and the user editor's messages.
  MailInWriter mail_in;
  // Attended, only the menu ends the program; unattended, a run that sent
  // the sysop to the menu is tried again.
  bool ran = false;
  Configuration config;
  do {
    CycleTop(config);
    MenuState menu;
    if (!unattended) MainMenu(menu, config, mail_in);
    ran = ConversionRun(config, menu, mail_in, unattended);
  } while (!unattended || !ran);
  End();
}
