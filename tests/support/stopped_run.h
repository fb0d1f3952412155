// What every test of a run ended from outside (a signal, a closed terminal)
// checks afterwards, and the lines of a check's findings for its message.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/crash_gateway.h"

std::string Joined(const std::vector<std::string>& lines);

// The stopped run left none of its own files and published nothing
// half-written (with `whole_mail_in`, the working MAIL.IN holds whole
// messages only); after FBB has taken its file, the next run completes and
// nothing is lost.
void ExpectStoppedRunLosesNothing(crash::Installation& gateway, const std::filesystem::path& dir,
                                  bool whole_mail_in);
