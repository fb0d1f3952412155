/*
 * Forwards each screen call through one program-wide hook table, testing each pointer separately,
 * so a partly filled table works too.
 */
#include "platform/screen_hooks.h"

namespace {

// Constant-initialised, so a hook table installed during static initialisation is not overwritten
// later.
constinit ScreenHooks Hooks;

}  // namespace

void InstallScreenHooks(const ScreenHooks& hooks) {
  Hooks = hooks;
}

void PresentScreen() {
  if (Hooks.present != nullptr) Hooks.present();
}

void EndOpenScreenLine() {
  if (Hooks.end_open_line != nullptr) Hooks.end_open_line();
}

void WriteScreenLine(std::string_view text) {
  if (Hooks.write_line != nullptr) Hooks.write_line(text);
}

void ShutdownScreen() {
  if (Hooks.shutdown != nullptr) Hooks.shutdown();
}

void KeepClosingScreenText() {
  if (Hooks.keep_closing_text != nullptr) Hooks.keep_closing_text();
}
