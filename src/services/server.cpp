/*
 * Defines the domain text that the header declares for other files.
 */
#include "services/server.h"

const std::string_view ElcomDomain = "fidonet-gate.example";

void AnswerServerRequest() {}
