// One reset for all global state of the gateway, for tests: every module's
// globals back to their start values, the screen and keyboard included.
#pragma once

void ResetGlobalState();
