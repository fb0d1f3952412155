// The reader of FBB's export file FBBMAIL, shared by the export run, the
// classification and the server while a run stands in a message.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"

// In FBB's export directory.
inline constexpr std::string_view kExportName = "FBBMAIL";
// FBBMAIL under the name a run takes it by; FBB never writes to this name.
inline constexpr std::string_view kTakenName = "FBBMAIL.RUN";
// An export file this small cannot hold a message; the export run deletes it.
inline constexpr std::int64_t kLargestWrongSize = 5;

extern TextReader ExportFile;

// Reads the next line of the export file into MsgLine.
void ReadExportLine();
bool ExportFileAtEnd();
// Reads on past the current message's end line, or to the file's end: the
// line after it starts the next message.
void SkipExportMessageText();

// The messages an export run would convert from the export file, read
// through this reader as a run reads them; the file is only read.
int CountExportMessages(std::string_view export_dos_name);

// Closes the export file if a run left it open (tests).
void ResetExportState();
