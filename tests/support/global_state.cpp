#include "support/global_state.h"

#include "conversions/import_run.h"
#include "mail/message_state.h"
#include "support/machine.h"

void ResetGlobalState() {
  ResetMessageState();
  ResetImportState();
  ResetMachine();
}
