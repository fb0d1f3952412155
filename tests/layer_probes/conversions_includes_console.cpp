// Compiled as a conversions source, this must fail: the console is the
// conversions' sibling, so its headers are not there to be found.
#include "console/console_report.h"
