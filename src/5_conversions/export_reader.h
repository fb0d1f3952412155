// The reader of FBB's export file FBBMAIL, shared by the export run, the
// classification and the server while a run stands in a message.
#pragma once

#include "1_platform/files.h"

extern TextReader ExportFile;

// Reads the next line of the export file into MsgLine.
void ReadExportLine();
bool ExportFileAtEnd();

// Closes the export file if a run left it open (tests).
void ResetExportState();
