/*
 * Returns the process-wide state to its start through ResetMachine alone.
 */
#include "support/global_state.h"

#include "support/machine.h"

void ResetGlobalState() {
  ResetMachine();
}
