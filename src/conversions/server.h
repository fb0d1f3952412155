// The server for packet users: requests to SERVER answered through MAIL.IN.
#pragma once

#include <string_view>

#include "config/config_store.h"
#include "conversions/export_reader.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "platform/files.h"

// The Internet domain under which FidoNet addresses are reached in the form
// pN.fN.nN.zN, as USERINFO shows it in a user's e-mail address.
extern const std::string_view ElcomDomain;

// Where an ALL request's text is collected until it is sent to every user.
inline constexpr std::string_view kCircularName = "GATE_ALL.IMP";

// Answers `message`, a request whose header and subject have been read from
// `file`, and leaves the file behind the request's end line. Returns the
// commands answered: the run's PtoFServerCount.
// The most bulletin numbers one request can take: one per command, and the
// ALL circular one per user.
LongInt LargestServerAnswer(const Configuration& config);

int AnswerServerRequest(const ExportMessage& message, const Configuration& config, TextReader& file,
                        MailInWriter& mail_in, BidCounter& bids);
