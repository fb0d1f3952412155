#include "run/run_cycle.h"

#include "fatal/fatal_report.h"
#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "config/version.h"
#include "mail/bid_counter.h"
#include "mail/log_file.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "conversions/export_run.h"
#include "conversions/import_run.h"
#include "conversions/info_bulletin.h"
#include "conversions/progress_hook.h"
#include "console/console_colours.h"
#include "console/field_editor.h"
#include "console/first_run_dialog.h"
#include "console/main_menu.h"
#include "console/primitives.h"
#include "console/progress.h"
#include "console/screen_images.h"
#include "run/integrity_test.h"
#include "run/leftovers.h"
#include "platform/clock.h"
#include "platform/run_lock.h"
#include "platform/stop_signals.h"
#include "platform/text_screen.h"

namespace {

constexpr unsigned kAfterRunPause = 2500;
constexpr unsigned kAfterRedrawPause = 1000;

void StartUp(bool unattended) {
  if (unattended) LetInterruptStop();
  ClearFields();
  InstallFatalErrorReport();
  InstallProgressDrawer(DrawProgress);
  ShowMainScreen();
  InitSweepTable();
  ShowSplash();
  DiagonalSweep(25, 7, 55, 18, colour::kWhite);
}

void CycleTop() {
  Window(1, 1, kScreenColumns, kScreenRows);
  TextColor(colour::kConsoleForeground);
  TextBackground(colour::kConsoleBackground);
  PtoFAreaCount = kTableEntries;
  CurrentUser = 1;
  ShowMainScreen();
  TextColor(colour::kConsoleForeground);
  LoadConfiguration();
  LastKey = 0;
}

void OpenRunWindow() {
  TextBackground(colour::kBoxBackground);
  OpenBox(0, 4, 81, 23, colour::kBoxForeground, colour::kBoxBackground);
  ClrScr();
  TextColor(colour::kBoxTitle);
  WriteLn(RunHeader());
  TextColor(colour::kBoxText);
}

// FBB imports MAIL.IN from its own directory; while the import run found an
// older one still waiting there, ours stays here and collects more. A
// message cut off by an earlier run's failed write must not reach FBB, and
// this run may not have opened MAIL.IN since: opening it drops that message.
void HandOverMailIn(MailInWriter& mail_in, bool allowed) {
  if (!FileExists("MAIL.IN") || !allowed) return;
  mail_in.OpenMailIn();
  mail_in.CloseMailIn();
  WriteLn(" Moving MAIL.IN to the MAIL.IN-Dir of FBB...");
  RunCommand("MOVE MAIL.IN " + Settings.MailInDir);
  if (FileExists("MAIL.IN")) WriteLn(" WARNING: MAIL.IN could not be moved, left for the next run");
}

// A missing GATE_BID.BIN is a first run, which the sysop confirms.
void LoadBidCounter(BidCounter& bids) {
  if (bids.LoadBidCounter() == BidFile::kMissing) FirstRunDialog(bids);
}

void SaveBidCounter(BidCounter& bids) {
  WriteLn(kSavingBidText);
  bids.SaveBidCounter();
}

// The steps after the integrity test; a stop signal is acted on between
// them, where each has finished what it wrote. Each run has its own bulletin
// counter, loaded from the file the run before saved, and its own counters.
void ConvertUnderLock(MailInWriter& mail_in) {
  RemoveLeftovers();
  BidCounter bids;
  LoadBidCounter(bids);
  RunCounters counters;
  CursorOff();
  StopIfSignalled();
  ExportRun(mail_in, bids, counters);
  StopIfSignalled();
  const bool hand_over_allowed = ImportRun(mail_in, bids, counters);
  CursorOn();
  SaveBidCounter(bids);
  StopIfSignalled();
  UpdateLog(counters, bids.Value(), [](std::string_view line) { WriteLn(line); });
  PostInfoBulletin(mail_in, bids, counters);
  StopIfSignalled();
  HandOverMailIn(mail_in, hand_over_allowed);
}

void End() {
  Window(1, 1, kScreenColumns, kScreenRows);
  TextAttr = StartupTextAttr;
  ClrScr();
}

}  // namespace

std::string RunHeader() {
  return " * " + std::string(kVersionText) + "  * " + FidoDateStamp();
}

bool ConversionRun(MailInWriter& mail_in, bool unattended) {
  RunLock lock;
  if (!lock.TryAcquire()) {
    if (unattended) {
      WriteLn(" Another run of the gateway is in progress, nothing done");
    } else {
      ShowRunInProgress();
    }
    return true;
  }
  ClearFields();
  TrimConfiguration();
  OpenRunWindow();
  if (!IntegrityTest(mail_in)) return false;
  ConvertUnderLock(mail_in);
  lock.Release();
  Delay(kAfterRunPause);
  ShowMainScreen();
  Delay(kAfterRedrawPause);
  return true;
}

void RunGateway(bool unattended) {
  StartUp(unattended);
  // The one writer of MAIL.IN: the runs' and the user editor's messages.
  MailInWriter mail_in;
  // Attended, only the menu ends the program; unattended, a run that sent
  // the sysop to the menu is tried again.
  bool ran = false;
  do {
    CycleTop();
    if (!unattended) MainMenu(mail_in);
    ran = ConversionRun(mail_in, unattended);
  } while (!unattended || !ran);
  End();
}
