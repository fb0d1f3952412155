/*
 * Calls the modules' own reset functions first and then assigns the remaining globals directly, so
 * that a test does not start with the configuration, counters or exit state of the one before it.
 */
#include "support/global_state.h"

#include "3_gateway/config_store.h"
#include "4_mail/bid_counter.h"
#include "4_mail/mail_in.h"
#include "4_mail/message_state.h"
#include "4_mail/run_counters.h"
#include "5_conversions/export_reader.h"
#include "5_conversions/import_run.h"
#include "5_conversions/progress_hook.h"
#include "6_console/area_editor.h"
#include "6_console/field_editor.h"
#include "6_console/primitives.h"
#include "6_console/progress.h"
#include "7_run/run_cycle.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/keyboard.h"
#include "platform/run_error.h"
#include "platform/text_screen.h"

void ResetGlobalState() {
  ResetConfiguration();
  ResetMessageState();
  ResetRunCounters();
  ResetExportState();
  ResetImportState();
  ResetMailInState();
  ResetBidCounter();
  ResetProgress();
  ResetProgressHook();
  ResetTextScreen();
  ResetKeyboard();
  ClearClockRecord();
  ClearFields();
  ResetFieldEditor();
  SweepTable.fill(0);
  // These two start at 1, so a zero fill like the one for SweepTable would not restore them.
  FtoPTop = 1;
  PtoFTop = 1;
  ExitProc = nullptr;
  ExitCode = 0;
  ErrorAddr.reset();
  // Clears the recorded error as well, so that a later test cannot read an earlier one's.
  RecordOsError(0);
  RecordErrorFile("");
}
