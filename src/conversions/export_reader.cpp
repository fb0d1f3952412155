#include "conversions/export_reader.h"

#include "conversions/export_header.h"
#include "mail/fbb_message_end.h"

void OpenExportFile(TextReader& file, std::string_view export_dos_name) {
  file.Open(export_dos_name, SubByte::kReadAsBlank);
}

ExportMessage ReadHeaderLine(TextReader& file) {
  return ParseHeaderLine(file.ReadLine());
}

void ReadSubjectLine(TextReader& file, ExportMessage& message) {
  file.ReadLine(message.MsgSubject);
  FilterSubject(message.MsgSubject);
}

void SkipExportMessageText(TextReader& file) {
  std::string line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    if (EndsFbbMessage(line)) return;
  }
}

// Each message is its header line, its subject line and its text up to the
// end line; whatever follows an end line starts the next message.
int CountExportMessages(std::string_view export_dos_name) {
  TextReader file;
  OpenExportFile(file, export_dos_name);
  int messages = 0;
  while (!file.AtEnd()) {
    ++messages;
    ExportMessage message = ReadHeaderLine(file);
    ReadSubjectLine(file, message);
    SkipExportMessageText(file);
  }
  file.Close();
  return messages;
}
