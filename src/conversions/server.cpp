#include "conversions/server.h"

#include <string>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/bid_counter.h"
#include "mail/fbb_message_end.h"
#include "mail/log_file.h"
#include "mail/mail_in.h"
#include "mail/message_state.h"
#include "mail/run_counters.h"
#include "conversions/classify.h"
#include "conversions/export_reader.h"
#include "platform/files.h"

const std::string_view ElcomDomain = "fidonet.org";

namespace {

constexpr std::string_view kCircularName = "GATE_ALL.IMP";
constexpr std::string_view kManualName = "TARNBR.MAN";
constexpr std::string_view kBbsInfoName = "TARNBR.BBS";
constexpr std::string_view kServerSender = "SERVER";
constexpr std::string_view kPleaseInform = "               Please inform sysop.";

void CountAnswer() {
  ++PtoFServerCount;
}

void UpperCaseSubject() {
  for (char& c : MsgSubject) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void StartReply(std::string_view call, const UserRecord& user, std::string_view subject) {
  NextBid();
  StartMailInMessage('P', std::string(call) + " @ " + user.HomeBBS, kServerSender, subject, true);
  WriteRoutingLine();
}

void CopyFileLines(std::string_view name) {
  TextReader file;
  file.Open(name);
  WriteMailInLines(file);
  file.Close();
}

std::string EmailName(std::string name) {
  for (char& c : name) {
    if (c == ' ') c = '.';
  }
  return name;
}

void AnswerUserInfo(const UserRecord& user) {
  StartReply(MsgFrom, user, "** USER-INFO **");
  WriteMailInLine(" Call   : " + user.UserCall);
  WriteMailInLine(" Name   : " + user.UserRealname);
  WriteMailInLine(" HomeBBS: " + user.HomeBBS);
  WriteMailInLine(" Config : " + user.PersonalMail +
                  " ( Config should be 1 for most packetusers )");
  WriteMailInLine(" Phone# : " + user.PhoneNumber);
  WriteMailInLine(" Address: " + user.Address);
  WriteMailInLine("");
  WriteMailInLine(" Your FIDO/INTERNET address:");
  WriteMailInLine("");
  const MainSettings& s = Settings;
  WriteMailInLine(" FIDO   : " + std::to_string(s.OrigZone) + ":" + std::to_string(s.OrigNet) +
                  "/" + std::to_string(s.OrigNode) + "." + std::to_string(s.OrigPoint));
  WriteMailInLine(" E-MAIL : " + EmailName(user.UserRealname) + "@p" + std::to_string(s.OrigPoint) +
                  ".f" + std::to_string(s.OrigNode) + ".n" + std::to_string(s.OrigNet) + ".z" +
                  std::to_string(s.OrigZone) + "." + std::string(ElcomDomain));
  EndMailInMessage();
}

void AnswerLog(const UserRecord& user) {
  StartReply(MsgFrom, user, "** LOG-INFO **");
  const LogView view = LastLogLines();
  if (view.found) {
    WriteMailInLine(kLogViewTitle);
    WriteMailInLine("");
    for (auto place = view.places.rbegin(); place != view.places.rend(); ++place) {
      WriteMailInLine(*place);
    }
  } else {
    WriteMailInLine("");
    WriteMailInLine(kLogNotFoundText);
  }
  EndMailInMessage();
}

void AnswerAreaList(const UserRecord& user) {
  StartReply(MsgFrom, user, "** AREALIST-INFO **");
  WriteMailInLine(" List of Fido-areas that are currently converted to Packet :");
  WriteMailInLine(" ---------------------------------------------------------");
  WriteMailInLine("");
  for (const FtoPArea& area : FtoPAreas) {
    if (!area.EchoTag.empty()) WriteMailInLine(area.EchoTag);
  }
  EndMailInMessage();
}

void AnswerUserList(const UserRecord& user) {
  StartReply(MsgFrom, user, "** USERLIST **");
  WriteMailInLine(" List of all registered Tarnbridge users:");
  WriteMailInLine(" " + std::string(44, '-'));
  WriteMailInLine("");
  for (const UserRecord& entry : Users) {
    if (!entry.UserCall.empty()) WriteMailInLine(entry.UserCall + "  " + entry.UserRealname);
  }
  EndMailInMessage();
}

// The request's body up to its end line (not included) goes into the
// circular; the export file's end ends the body as well.
void CollectCircular(const UserRecord& requester) {
  TextWriter circular;
  if (FileExists(kCircularName)) {
    circular.Append(kCircularName);
  } else {
    circular.Create(kCircularName);
  }
  circular.WriteLine("------- Message to ALL send by: " + requester.UserCall + " ---");
  circular.WriteLine("");
  while (!ExportFileAtEnd()) {
    ReadExportLine();
    if (EndsFbbMessage(MsgLine)) break;
    circular.WriteLine(MsgLine);
  }
  circular.WriteLine("");
  circular.Close();
}

void SendCircular() {
  if (!FileExists(kCircularName)) return;
  for (const UserRecord& user : Users) {
    if (user.PersonalMail != "1" || user.UserCall.empty()) continue;
    StartReply(user.UserCall, user, "** To ALL Tarnbridge Users **");
    CopyFileLines(kCircularName);
    EndMailInMessage();
  }
  RunCommand("DEL " + std::string(kCircularName));
}

void AnswerAll(const UserRecord& requester) {
  CollectCircular(requester);
  SendCircular();
}

void AnswerTextFile(const UserRecord& user, std::string_view title, std::string_view name,
                    std::string_view missing) {
  StartReply(MsgFrom, user, title);
  if (FileExists(name)) {
    CopyFileLines(name);
  } else {
    WriteMailInLine(missing);
    WriteMailInLine(kPleaseInform);
  }
  EndMailInMessage();
}

void AnswerManual(const UserRecord& user) {
  AnswerTextFile(user, "** Tarnbridge Manual **", kManualName,
                 " SERVER ERROR: Gateway Manual (TARNBR.MAN) not found!");
}

void AnswerBbsInfo(const UserRecord& user) {
  AnswerTextFile(user, "** Tarnbridge BBS-Info **", kBbsInfoName,
                 " SERVER ERROR: BBS-infofile (TARNBR.BBS) not found!");
}

struct Command {
  std::string_view word;
  void (*answer)(const UserRecord&);
  bool reads_body;
};

// The fixed order of the answers. A word counts anywhere in the subject,
// inside longer words too.
constexpr Command kCommands[] = {
    {"USERINFO", AnswerUserInfo, false},
    {"LOG", AnswerLog, false},
    {"AREALIST", AnswerAreaList, false},
    {"USERLIST", AnswerUserList, false},
    {"ALL", AnswerAll, true},
    {"MANUAL", AnswerManual, false},
    {"BBSINFO", AnswerBbsInfo, false},
};

// True when an answer has read the request's body.
bool AnswerCommands(const UserRecord& user) {
  bool body_read = false;
  for (const Command& command : kCommands) {
    if (MsgSubject.find(command.word) == std::string::npos) continue;
    command.answer(user);
    CountAnswer();
    body_read = body_read || command.reads_body;
  }
  return body_read;
}

void SkipRequestBody() {
  while (!ExportFileAtEnd()) {
    ReadExportLine();
    if (EndsFbbMessage(MsgLine)) return;
  }
}

}  // namespace

void AnswerServerRequest() {
  FindRegisteredSender();
  if (!UserFound) {
    SkipRequestBody();
    return;
  }
  UpperCaseSubject();
  OpenMailIn();
  const bool body_read = AnswerCommands(Users[FoundUser]);
  // The request stays in FBBMAIL until the export run makes MAIL.IN durable.
  CloseMailInUnsynced();
  if (!body_read) SkipRequestBody();
}
