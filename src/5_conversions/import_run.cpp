#include "5_conversions/import_run.h"

#include <algorithm>
#include <vector>

#include "1_platform/clock.h"
#include "1_platform/text_screen.h"
#include "3_gateway/config_store.h"
#include "3_gateway/shared_helpers.h"
#include "3_gateway/version.h"
#include "4_mail/bid_counter.h"
#include "4_mail/mail_in.h"
#include "4_mail/message_state.h"
#include "4_mail/packet.h"
#include "4_mail/run_counters.h"
#include "5_conversions/import_addressing.h"
#include "5_conversions/progress_hook.h"

ByteReader PacketFile;
std::string ToUpper;
std::string MsgDate;
bool IsEcho = false;
bool AreaListed = false;
char MsgType = kNoMsgType;
bool TextEnded = false;
std::string DestLine;
std::string SenderCall;

namespace {

constexpr int kBarFillColour = 14;
constexpr int kBarRestColour = 3;
constexpr int kLineColour = 15;
constexpr int kWarningColour = 12 + 16;  // light red, blinking
constexpr int kWarningBackground = 1;
constexpr unsigned kBlockedPauseMs = 10000;
constexpr std::size_t kToUpperLength = 25;
constexpr std::size_t kAreaOffset = 5;
constexpr char kEchoPrefix[] = "AREA:";
constexpr char kPrivateArea[] = "PR_PRIVATE";

std::string PacketPath(const std::string& name) {
  return Settings.PktGetDir + "\\" + name;
}

// Whoever delivered the packet chose its name: its bytes are shown as
// glyphs, never as console controls.
void WriteNameLine(std::string_view before, const std::string& name, std::string_view after) {
  Write(before);
  WriteGlyphs(name);
  WriteLn(after);
}

void WarnHandOverBlocked() {
  TextColor(kWarningColour);
  TextBackground(kWarningBackground);
  WriteLn(">> WARNING: There is still an unimported MAIL.IN File in the MAIL.IN-DIR !!\a");
  WriteLn("            Fido-Packets will be converted to Packet on an other time...");
  TextColor(kLineColour);
  Delay(kBlockedPauseMs);
}

// Assigned in place: the message state keeps its storage from message to
// message.
void FillMessageState(const PackedMessageHeader& header, std::string_view first_line) {
  MsgTo = header.To;
  ToUpper.assign(MsgTo, 0, kToUpperLength);
  UpperAsciiInPlace(ToUpper);
  TrimTailInPlace(ToUpper);
  MsgFrom = header.From;
  MsgSubject = header.Subject;
  MsgDate = header.Date;
  MsgArea.assign(first_line.size() > kAreaOffset ? first_line.substr(kAreaOffset) : "");
  TrimTailInPlace(MsgArea);
  IsEcho = first_line.starts_with(kEchoPrefix);
  MsgType = kNoMsgType;
}

// Types 1 to 3 exclude each other; 0 when none applies.
int PrimaryType() {
  if (AreaListed) return UserFound ? 2 : 1;
  return UserFound ? 3 : 0;
}

// A listed area's mail to a user who takes no personal mail counts as a
// bulletin.
int CounterOf(int type) {
  return type == 2 && !AddresseeTakesPersonalMail() ? 1 : type;
}

void ImportAs(int type) {
  ++FtoPTypeCount[CounterOf(type)];
  BuildAddressing(type);
  NextBid();
  MsgType = static_cast<char>('0' + type);
  WriteImportedMessage(type == 1 ? 'B' : 'P');
}

// Read into again for every message, keeping their storage.
PackedMessageHeader Header;
std::string FirstLine;

void ImportMessage(std::int64_t size) {
  ShowProgress(TextFilePosition(PacketFile), size, kBarFillColour, kBarRestColour);
  TextColor(kLineColour);
  ReadMessageHeader(PacketFile, Header);
  ReadFirstTextLine(PacketFile, FirstLine, TextEnded);
  FillMessageState(Header, FirstLine);
  LookUpAddressee();
  if (int type = PrimaryType(); type != 0) ImportAs(type);
  if (MsgArea == kPrivateArea && MsgType == kNoMsgType) ImportAs(4);
}

// Echomail becomes bulletins, each with a number: a packet holds no more
// than one message in so many bytes, as a rule.
constexpr std::int64_t kPacketBytesPerBid = 1024;

// The packets converted into MAIL.IN since it was last synced. They are
// deleted together after the next sync, so that a backlog of small packets
// waits for the disk once per batch instead of once per packet: a crash
// imports at most one batch twice and loses none. Only their names are
// held, whatever their number.
constexpr std::size_t kBatchPackets = 64;
constexpr std::int64_t kBatchGrowth = 4 * 1024 * 1024;

struct PacketBatch {
  std::vector<std::string> names;
  std::int64_t mail_in_start = 0;  // MAIL.IN's size when the batch began

  bool Full() const {
    return names.size() >= kBatchPackets || MailInFile.Size() - mail_in_start >= kBatchGrowth;
  }
};

void ConvertPacket(const std::string& name, std::int64_t size, PacketBatch& batch) {
  ReserveBids(static_cast<LongInt>(std::min<std::int64_t>(size / kPacketBytesPerBid, INT32_MAX)));
  Write(" Converting ");
  WriteGlyphs(name);
  Write(" to MAIL.IN   ");
  if (!MailInFile.IsOpen()) {
    OpenMailIn();
    batch.mail_in_start = MailInFile.Size();
  }
  WriteLn();
  Write(" ");
  BarX = WhereX();
  BarY = WhereY();
  while (FindNextMessage(PacketFile)) ImportMessage(size);
  ShowProgress(size, size, kBarFillColour, kBarRestColour);
  TextColor(kLineColour);
  WriteLn();
  PacketFile.Close();
  batch.names.push_back(name);
}

// The packets go only once MAIL.IN holds their messages durably.
void DeleteBatch(PacketBatch& batch) {
  if (batch.names.empty()) return;
  CloseMailIn();
  for (const std::string& name : batch.names) {
    WriteNameLine(" Deleting : ", PacketPath(name), "...");
    RunCommand("DEL " + PacketPath(name));
  }
  batch.names.clear();
}

void ImportPacket(const std::string& name, PacketBatch& batch) {
  WriteNameLine(" Checking : ", PacketPath(name), "");
  std::int64_t size = FileSize(PacketPath(name));
  PacketFile.Open(PacketPath(name));
  if (!ReadPacketHeader(PacketFile)) {
    PacketFile.Close();
    WriteNameLine(" Skipping : ", name, "  (Not addressed to me)");
    return;
  }
  ConvertPacket(name, size, batch);
  if (batch.Full()) DeleteBatch(batch);
}

}  // namespace

bool UnimportedMailInWaits() {
  return FileExists(Settings.MailInDir + "\\MAIL.IN");
}

bool ImportRun() {
  for (int i = 1; i <= FtoPTypeCount.kSize; ++i) FtoPTypeCount[i] = 0;
  if (UnimportedMailInWaits()) {
    WarnHandOverBlocked();
    return false;
  }
  PacketBatch batch;
  for (const std::string& name : FindFiles(Settings.PktGetDir, "*.PKT")) {
    ImportPacket(name, batch);
  }
  DeleteBatch(batch);
  return true;
}

void WriteImportedMessage(char kind) {
  StartMailInMessage(kind, DestLine, SenderCall, MsgSubject, true);
  WriteRoutingLine();
  // Put together in one buffer that keeps its storage from message to message.
  static std::string line;
  line.assign("* AREA: ").append(MsgArea).append(" * ").append(MsgFrom).append(" -> ");
  line.append(MsgTo);
  WriteMailInLine(line);
  line.assign("* MSGTYPE: ").append(1, MsgType).append("  * ").append(MsgDate).append(" * ");
  line.append(kVersionText);
  WriteMailInLine(line);
  WriteMailInLine("");
  if (!TextEnded) ConvertBody();
  EndMailInMessage();
}

void ResetImportState() {
  if (PacketFile.IsOpen()) PacketFile.Close();
  ToUpper.clear();
  MsgDate.clear();
  IsEcho = false;
  AreaListed = false;
  MsgType = kNoMsgType;
  TextEnded = false;
  DestLine.clear();
  SenderCall.clear();
}
