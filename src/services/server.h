// The server for packet users: requests to SERVER answered through MAIL.IN.
#pragma once

#include <string_view>

extern const std::string_view ElcomDomain;

void AnswerServerRequest();
