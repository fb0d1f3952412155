// The export run: FBB's export file FBBMAIL into one FidoNet packet, with
// server requests answered through MAIL.IN.
#pragma once

#include "1_platform/files.h"

// The export file's reader, shared by classification and the server while
// the run stands in a message.
extern TextReader ExportFile;

// Reads the next line of the export file into MsgLine.
void ReadExportLine();
bool ExportFileAtEnd();

void ExportRun();

// Closes the export file if a run left it open (tests).
void ResetExportState();
