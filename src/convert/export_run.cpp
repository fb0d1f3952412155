/*
 * Reads the export file one line at a time into MsgLine.
 */
#include "convert/export_run.h"

#include "convert/message_state.h"

TextReader ExportFile;

void ReadExportLine() { MsgLine = ExportFile.ReadLine(); }
bool ExportFileAtEnd() { return ExportFile.AtEnd(); }

void ExportRun() {}
