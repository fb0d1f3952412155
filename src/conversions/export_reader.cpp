#include "conversions/export_reader.h"

#include "mail/fbb_message_end.h"
#include "mail/message_state.h"

TextReader ExportFile;

void ReadExportLine() {
  ExportFile.ReadLine(MsgLine);
}

bool ExportFileAtEnd() {
  return ExportFile.AtEnd();
}

void SkipExportMessageText() {
  while (!ExportFileAtEnd()) {
    ReadExportLine();
    if (EndsFbbMessage(MsgLine)) return;
  }
}

// Each message is its header line, its subject line and its text up to the
// end line; whatever follows an end line starts the next message.
int CountExportMessages(std::string_view export_dos_name) {
  ExportFile.Open(export_dos_name);
  int messages = 0;
  while (!ExportFileAtEnd()) {
    ++messages;
    ReadExportLine();
    ReadExportLine();
    SkipExportMessageText();
  }
  ExportFile.Close();
  return messages;
}

void ResetExportState() {
  if (ExportFile.IsOpen()) ExportFile.Close();
}
