// For tests that run a conversion: the conversions' message globals back to
// their start, then the machine. The list goes when the message is a value
// and only ResetMachine is left.
#pragma once

void ResetGlobalState();
