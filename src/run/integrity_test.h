// The integrity test of the configuration before every conversion run, and
// its checks, which tarnbridge --check reports as well.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "console/main_menu.h"
#include "mail/mail_in.h"

struct IntegrityCheck {
  std::string_view what;
  // The settings the check concerns, with their values (CP437 text).
  std::string (*setting)(const Configuration& config);
  bool (*passes)(const Configuration& config);
  // Shown after " FAILED: " when the check does not pass.
  std::string_view failure;
};

// In the order the test makes them; they look at the loaded, trimmed
// configuration.
std::span<const IntegrityCheck> IntegrityChecks();

// False when a check failed; the sysop has been in the menu then, with a
// copy of `config` to edit and `mail_in` for the user editor.
bool IntegrityTest(const Configuration& config, MenuState& menu, MailInWriter& mail_in);
