// The import run: inbound FidoNet packets into MAIL.IN.
#pragma once

#include <string>

void ImportRun();
std::string CallForName();
void WriteImportedMessage(char kind);
void ConvertBody();
