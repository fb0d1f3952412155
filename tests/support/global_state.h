// For tests that run a conversion: the machine back to its start. No
// message globals are left on top, so its callers can call ResetMachine.
#pragma once

void ResetGlobalState();
