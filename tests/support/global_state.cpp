#include "support/global_state.h"

#include "config/config_store.h"
#include "mail/message_state.h"
#include "conversions/export_reader.h"
#include "conversions/import_run.h"
#include "console/area_editor.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "run/run_cycle.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/screen/keyboard.h"
#include "platform/run_error.h"
#include "platform/screen/text_screen.h"

void ResetGlobalState() {
  ResetConfiguration();
  ResetMessageState();
  ResetExportState();
  ResetImportState();
  ResetTextScreen();
  ResetKeyboard();
  ClearClockRecord();
  ClearFields();
  ResetFieldEditor();
  SweepTable.fill(0);
  FtoPTop = 1;
  PtoFTop = 1;
  ClearExitHooks();
  ExitCode = 0;
  ErrorAddr.reset();
  RecordOsError(0);
  RecordErrorFile("");
}
