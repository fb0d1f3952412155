// The server for packet users: requests to SERVER answered through MAIL.IN.
#pragma once

#include <string_view>

#include "config/config_store.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"

// The Internet domain under which FidoNet addresses are reached in the form
// pN.fN.nN.zN, as USERINFO shows it in a user's e-mail address.
extern const std::string_view ElcomDomain;

// Answers the request whose header and subject the export run has read,
// each command answered raising PtoFServerCount.
void AnswerServerRequest(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                         ExportCounters& counters);
