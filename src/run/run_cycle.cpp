#include "run/run_cycle.h"

#include "fatal/fatal_report.h"
#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "config/version.h"
#include "mail/bid_counter.h"
#include "mail/log_file.h"
#include "mail/mail_in.h"
#include "conversions/export_run.h"
#include "conversions/import_run.h"
#include "conversions/info_bulletin.h"
#include "conversions/progress_hook.h"
#include "console/console_colours.h"
#include "console/field_editor.h"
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
void HandOverMailIn(bool allowed) {
  if (!FileExists("MAIL.IN") || !allowed) return;
  OpenMailIn();
  CloseMailIn();
  WriteLn(" Moving MAIL.IN to the MAIL.IN-Dir of FBB...");
  RunCommand("MOVE MAIL.IN " + Settings.MailInDir);
  if (FileExists("MAIL.IN")) WriteLn(" WARNING: MAIL.IN could not be moved, left for the next run");
}

// The steps after the integrity test; a stop signal is acted on between
// them, where each has finished what it wrote.
void ConvertUnderLock() {
  RemoveLeftovers();
  LoadBidCounter();
  CursorOff();
  StopIfSignalled();
  ExportRun();
  StopIfSignalled();
  const bool hand_over_allowed = ImportRun();
  CursorOn();
  SaveBidCounter();
  StopIfSignalled();
  UpdateLog();
  PostInfoBulletin();
  StopIfSignalled();
  HandOverMailIn(hand_over_allowed);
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

bool ConversionRun(bool unattended) {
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
  if (!IntegrityTest()) return false;
  ConvertUnderLock();
  lock.Release();
  Delay(kAfterRunPause);
  ShowMainScreen();
  Delay(kAfterRedrawPause);
  return true;
}

void RunGateway(bool unattended) {
  StartUp(unattended);
  // Attended, only the menu ends the program; unattended, a run that sent
  // the sysop to the menu is tried again.
  bool ran = false;
  do {
    CycleTop();
    if (!unattended) MainMenu();
    ran = ConversionRun(unattended);
  } while (!unattended || !ran);
  End();
}
