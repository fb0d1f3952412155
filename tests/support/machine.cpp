/*
 * Resets the platform's process-wide state piece by piece, so that what one test left there does
 * not reach the next.
 */
#include "support/machine.h"

#include "platform/clock.h"
#include "platform/exit_path.h"
#include "platform/file_access.h"
#include "platform/run_error.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"

void ResetMachine() {
  ResetTextScreen();
  ResetKeyboard();
  ClearClockRecord();
  ClearExitHooks();
  ExitCode = 0;
  ErrorAddr.reset();
  RecordOsError(0);
  RecordErrorFile("");
  JudgeAccessForProcess();
}
