// The server for packet users: requests to SERVER answered through MAIL.IN.
#pragma once

#include <string_view>

// The Internet domain under which FidoNet addresses are reached in the form
// pN.fN.nN.zN, as USERINFO shows it in a user's e-mail address.
extern const std::string_view ElcomDomain;

void AnswerServerRequest();
