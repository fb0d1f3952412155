#include "conversions/server.h"

#include <string>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/fbb_message_end.h"
#include "mail/log_file.h"
#include "mail/message_state.h"
#include "conversions/classify.h"
#include "conversions/export_reader.h"
#include "platform/ascii_case.h"
#include "platform/files.h"

const std::string_view ElcomDomain = "fidonet.org";

namespace {

constexpr std::string_view kCircularName = "GATE_ALL.IMP";
constexpr std::string_view kManualName = "TARNBR.MAN";
constexpr std::string_view kBbsInfoName = "TARNBR.BBS";
constexpr std::string_view kServerSender = "SERVER";
constexpr std::string_view kPleaseInform = "               Please inform sysop.";

void StartReply(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                std::string_view call, const UserRecord& user, std::string_view subject) {
  const std::string& bid = bids.NextBid();
  mail_in.StartMailInMessage(config.Settings, 'P', std::string(call) + " @ " + user.HomeBBS,
                             kServerSender, subject, bid);
  mail_in.WriteRoutingLine(config.Settings, bid);
}

void CopyFileLines(MailInWriter& mail_in, std::string_view name) {
  TextReader file;
  file.Open(name);
  mail_in.WriteMailInLines(file);
  file.Close();
}

std::string EmailName(std::string name) {
  for (char& c : name) {
    if (c == ' ') c = '.';
  }
  return name;
}

void AnswerUserInfo(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                    const UserRecord& user) {
  StartReply(config, mail_in, bids, MsgFrom, user, "** USER-INFO **");
  mail_in.WriteMailInLine(" Call   : " + user.UserCall);
  mail_in.WriteMailInLine(" Name   : " + user.UserRealname);
  mail_in.WriteMailInLine(" HomeBBS: " + user.HomeBBS);
  mail_in.WriteMailInLine(" Config : " + user.PersonalMail +
                          " ( Config should be 1 for most packetusers )");
  mail_in.WriteMailInLine(" Phone# : " + user.PhoneNumber);
  mail_in.WriteMailInLine(" Address: " + user.Address);
  mail_in.WriteMailInLine("");
  mail_in.WriteMailInLine(" Your FIDO/INTERNET address:");
  mail_in.WriteMailInLine("");
  const MainSettings& s = config.Settings;
  mail_in.WriteMailInLine(" FIDO   : " + std::to_string(s.OrigZone) + ":" +
                          std::to_string(s.OrigNet) + "/" + std::to_string(s.OrigNode) + "." +
                          std::to_string(s.OrigPoint));
  mail_in.WriteMailInLine(" E-MAIL : " + EmailName(user.UserRealname) + "@p" +
                          std::to_string(s.OrigPoint) + ".f" + std::to_string(s.OrigNode) + ".n" +
                          std::to_string(s.OrigNet) + ".z" + std::to_string(s.OrigZone) + "." +
                          std::string(ElcomDomain));
  mail_in.EndMailInMessage();
}

void AnswerLog(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               const UserRecord& user) {
  StartReply(config, mail_in, bids, MsgFrom, user, "** LOG-INFO **");
  const LogView view = LastLogLines();
  if (view.found) {
    mail_in.WriteMailInLine(kLogViewTitle);
    mail_in.WriteMailInLine("");
    for (auto place = view.places.rbegin(); place != view.places.rend(); ++place) {
      mail_in.WriteMailInLine(*place);
    }
  } else {
    mail_in.WriteMailInLine("");
    mail_in.WriteMailInLine(kLogNotFoundText);
  }
  mail_in.EndMailInMessage();
}

void AnswerAreaList(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                    const UserRecord& user) {
  StartReply(config, mail_in, bids, MsgFrom, user, "** AREALIST-INFO **");
  mail_in.WriteMailInLine(" List of Fido-areas that are currently converted to Packet :");
  mail_in.WriteMailInLine(" ---------------------------------------------------------");
  mail_in.WriteMailInLine("");
  for (const FtoPArea& area : config.FtoPAreas) {
    if (!area.EchoTag.empty()) mail_in.WriteMailInLine(area.EchoTag);
  }
  mail_in.EndMailInMessage();
}

void AnswerUserList(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                    const UserRecord& user) {
  StartReply(config, mail_in, bids, MsgFrom, user, "** USERLIST **");
  mail_in.WriteMailInLine(" List of all registered Tarnbridge users:");
  mail_in.WriteMailInLine(" " + std::string(44, '-'));
  mail_in.WriteMailInLine("");
  for (const UserRecord& entry : config.Users) {
    if (!entry.UserCall.empty())
      mail_in.WriteMailInLine(entry.UserCall + "  " + entry.UserRealname);
  }
  mail_in.EndMailInMessage();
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

void SendCircular(const Configuration& config, MailInWriter& mail_in, BidCounter& bids) {
  if (!FileExists(kCircularName)) return;
  for (const UserRecord& user : config.Users) {
    if (user.PersonalMail != "1" || user.UserCall.empty()) continue;
    StartReply(config, mail_in, bids, user.UserCall, user, "** To ALL Tarnbridge Users **");
    CopyFileLines(mail_in, kCircularName);
    mail_in.EndMailInMessage();
  }
  DeleteFile(kCircularName);
}

void AnswerAll(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               const UserRecord& requester) {
  CollectCircular(requester);
  SendCircular(config, mail_in, bids);
}

void AnswerTextFile(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                    const UserRecord& user, std::string_view title, std::string_view name,
                    std::string_view missing) {
  StartReply(config, mail_in, bids, MsgFrom, user, title);
  if (FileExists(name)) {
    CopyFileLines(mail_in, name);
  } else {
    mail_in.WriteMailInLine(missing);
    mail_in.WriteMailInLine(kPleaseInform);
  }
  mail_in.EndMailInMessage();
}

void AnswerManual(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                  const UserRecord& user) {
  AnswerTextFile(config, mail_in, bids, user, "** Tarnbridge Manual **", kManualName,
                 " SERVER ERROR: Gateway Manual (TARNBR.MAN) not found!");
}

void AnswerBbsInfo(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                   const UserRecord& user) {
  AnswerTextFile(config, mail_in, bids, user, "** Tarnbridge BBS-Info **", kBbsInfoName,
                 " SERVER ERROR: BBS-infofile (TARNBR.BBS) not found!");
}

struct Command {
  std::string_view word;
  void (*answer)(const Configuration&, MailInWriter&, BidCounter&, const UserRecord&);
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
bool AnswerCommands(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                    ExportCounters& counters, const UserRecord& user) {
  bool body_read = false;
  for (const Command& command : kCommands) {
    if (MsgSubject.find(command.word) == std::string::npos) continue;
    command.answer(config, mail_in, bids, user);
    ++counters.PtoFServerCount;
    body_read = body_read || command.reads_body;
  }
  return body_read;
}

}  // namespace

void AnswerServerRequest(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
                         ExportCounters& counters) {
  FindRegisteredSender(config);
  if (!UserFound) {
    SkipExportMessageText();
    return;
  }
  UpCaseInPlace(MsgSubject);
  mail_in.OpenMailIn();
  const bool body_read = AnswerCommands(config, mail_in, bids, counters, config.Users[FoundUser]);
  // The request stays in FBBMAIL until the export run makes MAIL.IN durable.
  mail_in.CloseMailInUnsynced();
  if (!body_read) SkipExportMessageText();
}
