/*
 * One global reader hands the export file's lines on through MsgLine.
 */
#include "5_conversions/export_reader.h"

#include "4_mail/message_state.h"

TextReader ExportFile;

void ReadExportLine() {
  ExportFile.ReadLine(MsgLine);
}

bool ExportFileAtEnd() {
  return ExportFile.AtEnd();
}

void ResetExportState() {
  // Does nothing when no file is open.
  if (ExportFile.IsOpen()) ExportFile.Close();
}
