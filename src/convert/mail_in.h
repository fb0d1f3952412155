// FBB's import file MAIL.IN in the working directory: the only way messages
// reach the packet side. Every writer (import run, server, INFO bulletin,
// manual) appends complete messages through these operations.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

extern TextWriter MailInFile;

void OpenMailIn();
void StartMailInMessage(char kind, std::string_view addressee, std::string_view sender,
                        std::string_view subject, bool with_bid);
void WriteRoutingLine();
void WriteMailInLine(std::string_view text);
void EndMailInMessage();
void CloseMailIn();

void ResetMailInState();
