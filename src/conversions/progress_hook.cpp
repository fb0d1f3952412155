#include "conversions/progress_hook.h"

#include "platform/stop_signals.h"

int BarX = 0;
int BarY = 0;

namespace {

ProgressDrawer Drawer = nullptr;

}  // namespace

void InstallProgressDrawer(ProgressDrawer drawer) {
  Drawer = drawer;
}

// Called between messages, where a stop leaves nothing half-made: what
// MAIL.IN holds so far is whole, so it is kept whole on disk.
void ShowProgress(MailInWriter& mail_in, std::int64_t position, std::int64_t total, int fill_colour,
                  int rest_colour) {
  if (PendingStopSignal() != 0) {
    mail_in.SyncIfOpen();
    StopIfSignalled();
  }
  if (Drawer != nullptr) Drawer(position, total, BarX, BarY, fill_colour, rest_colour);
}

void ResetProgressHook() {
  Drawer = nullptr;
  BarX = 0;
  BarY = 0;
}
