// The one gateway configuration the tests start from. Each test changes
// only what its case needs on top of it, so a difference between two tests'
// gateways is a line in the test that says why.
#pragma once

#include "config/config_store.h"

// A gateway that passes the integrity test: 2:280/100 for the BBS PI8ABC
// in Hilversum, its uplink 2:280/1, no Internet gateway, and the directories
// FBB (MAIL.IN), EXPORT (FBBMAIL), IN and OUT (packets) relative to the
// working directory. No users and no areas are registered.
Configuration TestConfiguration();

// Writes the four configuration files of `config` into the working directory,
// as the console's editors save them.
void SaveTestConfiguration(const Configuration& config);
