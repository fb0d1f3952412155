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

// Each message is its header line, its subject line and its text up to the
// end line; whatever follows an end line starts the next message.
int CountExportMessages(std::string_view export_dos_name) {
  TextReader file;
  file.Open(export_dos_name);
  int messages = 0;
  std::string line;
  while (!file.AtEnd()) {
    ++messages;
    file.ReadLine(line);
    file.ReadLine(line);
    do {
      file.ReadLine(line);
    } while (!EndsFbbMessage(line) && !file.AtEnd());
  }
  file.Close();
  return messages;
}

void ResetExportState() {
  if (ExportFile.IsOpen()) ExportFile.Close();
}
