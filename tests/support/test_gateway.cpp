/*
 * Prepares the shared surroundings of a conversion test and fills in single user entries.
 */
#include "support/test_gateway.h"

#include <utility>

#include "config/config_store.h"
#include "platform/screen/presentation.h"
#include "support/machine.h"

void ResetTestGateway(const DateTime& now) {
  // Comes first, so that the presentation and clock chosen below are set up on a machine already
  // reset.
  ResetMachine();
  UseTestPresentation();
  ClearTestTranscript();
  UseVirtualClock(now);
}

void SetUser(Configuration& config, int i, std::string call, std::string name, std::string home,
             std::string personal) {
  config.Users[i].UserCall = std::move(call);
  config.Users[i].UserRealname = std::move(name);
  config.Users[i].HomeBBS = std::move(home);
  config.Users[i].PersonalMail = std::move(personal);
}
