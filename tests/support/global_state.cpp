#include "support/global_state.h"

#include "conversions/import_run.h"
#include "mail/message_state.h"
#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/run_error.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"
#include "run/run_cycle.h"

void ResetGlobalState() {
  ResetMessageState();
  ResetImportState();
  ResetTextScreen();
  ResetKeyboard();
  ClearClockRecord();
  ClearExitHooks();
  ExitCode = 0;
  ErrorAddr.reset();
  RecordOsError(0);
  RecordErrorFile("");
}
