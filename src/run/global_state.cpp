/*
 * Puts the program's global variables back to known starting values, so that a new run or test
 * does not see what an earlier one left. The other modules clear their own state through reset
 * calls; the globals set directly here follow those calls.
 */
#include "run/global_state.h"

#include "console/area_editor.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "convert/export_run.h"
#include "convert/import_run.h"
#include "convert/mail_in.h"
#include "convert/message_state.h"
#include "convert/progress.h"
#include "convert/run_counters.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/keyboard.h"
#include "platform/run_error.h"
#include "platform/text_screen.h"
#include "run/config_store.h"
#include "run/run_cycle.h"
#include "services/bid_counter.h"

void ResetGlobalState() {
  ResetConfiguration();
  ResetRunCycleState();
  ResetMessageState();
  ResetRunCounters();
  ResetExportState();
  ResetImportState();
  ResetMailInState();
  ResetBidCounter();
  ResetProgress();
  ResetTextScreen();
  ResetKeyboard();
  ClearClockRecord();
  ClearFields();
  ResetFieldEditor();
  SweepTable.fill(0);
  FtoPTop = 1;
  PtoFTop = 1;
  // Hook, exit code and error address go together: a leftover of one would reach the next exit.
  ExitProc = nullptr;
  ExitCode = 0;
  ErrorAddr.reset();
  RecordOsError(0);
}
