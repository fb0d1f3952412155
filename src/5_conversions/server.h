// The server for packet users: requests to SERVER answered through MAIL.IN.
#pragma once

#include <string_view>

// The Internet domain of the FidoNet-Internet gateway that ElcomGate names,
// as USERINFO shows it in a user's e-mail address: "fidonet.example", a
// name reserved for examples, until a gateway's real domain is built in.
extern const std::string_view ElcomDomain;

void AnswerServerRequest();
