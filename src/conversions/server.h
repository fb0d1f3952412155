// The server for packet users: requests to SERVER answered through MAIL.IN.
#pragma once

#include <string_view>

#include "config/config_store.h"
#include "conversions/classify.h"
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

// A returned message takes two bulletin numbers: the sender's and the
// sysop's copy.
inline constexpr LongInt kReturnedBids = 2;

// Sends a private message that no rule delivers back to its sender, from
// SERVER, with the reason and how FidoNet mail is addressed in front of its
// text, and the same to the sysop (only to the sysop when the header line
// gave no call). `file` stands after the subject line and
// is left behind the message's end line.
void ReturnUndelivered(const ExportMessage& message, Undelivered why, const Configuration& config,
                       TextReader& file, MailInWriter& mail_in, BidCounter& bids);
