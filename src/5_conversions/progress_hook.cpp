/*
 * Checks for a pending stop on each progress report, then hands the figures and the shared bar
 * position to the installed drawer; with none installed, nothing is drawn.
 */
#include "5_conversions/progress_hook.h"

#include "1_platform/stop_signals.h"

int BarX = 0;
int BarY = 0;

namespace {

ProgressDrawer Drawer = nullptr;

}  // namespace

void InstallProgressDrawer(ProgressDrawer drawer) {
  Drawer = drawer;
}

// Called between messages, where a stop leaves nothing half-made.
void ShowProgress(std::int64_t position, std::int64_t total, int fill_colour, int rest_colour) {
  StopIfSignalled();
  if (Drawer != nullptr) Drawer(position, total, BarX, BarY, fill_colour, rest_colour);
}

void ResetProgressHook() {
  Drawer = nullptr;
  BarX = 0;
  BarY = 0;
}
