/*
 * Drives the gateway from start-up to the final screen. After one start-up it loops: a pass sets
 * the screen and flags, loads the configuration, shows the menu when attended and makes one
 * conversion run. The steps talk through globals: IntegrityOk lets a run go past its test,
 * HandOverBlocked keeps MAIL.IN here, and BackToMenu asks for another pass.
 */
#include "run/run_cycle.h"

#include "console/console_colours.h"
#include "console/field_editor.h"
#include "console/main_menu.h"
#include "console/primitives.h"
#include "console/screen_images.h"
#include "convert/export_run.h"
#include "convert/import_run.h"
#include "convert/mail_in.h"
#include "fatal/fatal_report.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "run/config_store.h"
#include "run/integrity_test.h"
#include "run/shared_helpers.h"
#include "services/bid_counter.h"
#include "services/info_bulletin.h"
#include "services/log_file.h"

Byte IntegrityOk = 0;
Byte BackToMenu = 0;
Byte HandOverBlocked = 0;
Byte LastKey = 0;
Word PtoFAreaCount = 0;
bool Unattended = false;

const std::string kVersionText = std::string("Tarnbridge 1.0n") + '\xE1';

namespace {

constexpr unsigned kAfterRunPause = 2500;
constexpr unsigned kAfterRedrawPause = 1000;

void StartUp() {
  ClearFields();
  InstallFatalErrorReport();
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
  // Cleared in each pass, so the loop in RunGateway ends unless something later in this pass sets
  // it to 1.
  BackToMenu = 0;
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
void HandOverMailIn() {
  if (!FileExists("MAIL.IN") || HandOverBlocked != 0) return;
  OpenMailIn();
  CloseMailIn();
  WriteLn(" Moving MAIL.IN to the MAIL.IN-Dir of FBB...");
  RunCommand("MOVE MAIL.IN " + Settings.MailInDir);
}

void End() {
  Window(1, 1, kScreenColumns, kScreenRows);
  // The colour comes first because clearing fills the window with the current attribute.
  TextAttr = StartupTextAttr;
  ClrScr();
}

}  // namespace

std::string RunHeader() {
  return " * " + kVersionText + "  * " + FidoDateStamp();
}

void ConversionRun() {
  ClearFields();
  TrimConfiguration();
  OpenRunWindow();
  IntegrityTest();
  // Without a pass from the test, nothing is converted and the counter stays unloaded; RunGateway
  // still decides whether to loop.
  if (IntegrityOk != 1) return;
  LoadBidCounter();
  CursorOff();
  ExportRun();
  ImportRun();
  CursorOn();
  SaveBidCounter();
  UpdateLog();
  // Must come before the hand-over: the bulletin goes into MAIL.IN, which the next step may move
  // away.
  PostInfoBulletin();
  HandOverMailIn();
  Delay(kAfterRunPause);
  ShowMainScreen();
  Delay(kAfterRedrawPause);
}

void RunGateway(bool unattended) {
  Unattended = unattended;
  StartUp();
  // The condition is tested last, so an unattended start still makes one full pass.
  do {
    CycleTop();
    if (!Unattended) MainMenu();
    ConversionRun();
  } while (BackToMenu == 1);
  End();
}

void ResetRunCycleState() {
  IntegrityOk = 0;
  BackToMenu = 0;
  HandOverBlocked = 0;
  LastKey = 0;
  PtoFAreaCount = 0;
  Unattended = false;
}
