/*
 * Answers the requests that registered packet users send to SERVER, and returns private messages
 * that could not go to FidoNet, all as private messages written into MAIL.IN. A request's
 * upper-cased subject is searched for the words of a command table, and each word found runs its
 * answer function on one shared bundle of references. Each message draws its own bulletin number
 * and must be ended before the next one starts. The export file is shared as well, and both entry
 * points leave it behind the message's end line.
 */
#include "conversions/server.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "conversions/classify.h"
#include "conversions/export_reader.h"
#include "mail/fbb_message_end.h"
#include "mail/log_file.h"
#include "platform/ascii_case.h"
#include "platform/files.h"

// The extern declaration in server.h gives this const external linkage; without it a
// namespace-level const would be local to this file.
const std::string_view ElcomDomain = "fidonet.org";

namespace {

constexpr std::string_view kManualName = "TARNBR.MAN";
constexpr std::string_view kBbsInfoName = "TARNBR.BBS";
constexpr std::string_view kServerSender = "SERVER";
constexpr std::string_view kPleaseInform = "               Please inform sysop.";

// What every answer works with: the request, the file it stands in, and
// where the answers go.
struct Request {
  const ExportMessage& message;
  const Configuration& config;
  TextReader& file;
  MailInWriter& mail_in;
  BidCounter& bids;
};

// Starts a private message to `call` at the home BBS of `user`. One number is drawn per message
// and stands in both the header and the routing line. The caller writes the body and then calls
// EndMailInMessage.
void StartReply(const Request& request, std::string_view call, const UserRecord& user,
                std::string_view subject) {
  const std::string& bid = request.bids.NextBid();
  const MainSettings& settings = request.config.Settings;
  request.mail_in.StartMailInMessage(settings, 'P', std::string(call) + " @ " + user.HomeBBS,
                                     kServerSender, subject, bid);
  request.mail_in.WriteRoutingLine(settings, bid);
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

void AnswerUserInfo(const Request& request, const UserRecord& user) {
  MailInWriter& mail_in = request.mail_in;
  StartReply(request, request.message.MsgFrom, user, "** USER-INFO **");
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
  const MainSettings& s = request.config.Settings;
  mail_in.WriteMailInLine(" FIDO   : " + std::to_string(s.OrigZone) + ":" +
                          std::to_string(s.OrigNet) + "/" + std::to_string(s.OrigNode) + "." +
                          std::to_string(s.OrigPoint));
  mail_in.WriteMailInLine(" E-MAIL : " + EmailName(user.UserRealname) + "@p" +
                          std::to_string(s.OrigPoint) + ".f" + std::to_string(s.OrigNode) + ".n" +
                          std::to_string(s.OrigNet) + ".z" + std::to_string(s.OrigZone) + "." +
                          std::string(ElcomDomain));
  mail_in.EndMailInMessage();
}

void AnswerLog(const Request& request, const UserRecord& user) {
  MailInWriter& mail_in = request.mail_in;
  StartReply(request, request.message.MsgFrom, user, "** LOG-INFO **");
  const LogView view = LastLogLines();
  if (view.found) {
    mail_in.WriteMailInLine(kLogViewTitle);
    mail_in.WriteMailInLine("");
    // Goes from the back of `places` to the front, so the entry stored last is shown first.
    for (auto place = view.places.rbegin(); place != view.places.rend(); ++place) {
      mail_in.WriteMailInLine(*place);
    }
  } else {
    mail_in.WriteMailInLine("");
    mail_in.WriteMailInLine(kLogNotFoundText);
  }
  mail_in.EndMailInMessage();
}

void AnswerAreaList(const Request& request, const UserRecord& user) {
  MailInWriter& mail_in = request.mail_in;
  StartReply(request, request.message.MsgFrom, user, "** AREALIST-INFO **");
  mail_in.WriteMailInLine(" List of Fido-areas that are currently converted to Packet :");
  mail_in.WriteMailInLine(" ---------------------------------------------------------");
  mail_in.WriteMailInLine("");
  for (const FtoPArea& area : request.config.FtoPAreas) {
    if (!area.EchoTag.empty()) mail_in.WriteMailInLine(area.EchoTag);
  }
  mail_in.EndMailInMessage();
}

void AnswerUserList(const Request& request, const UserRecord& user) {
  MailInWriter& mail_in = request.mail_in;
  StartReply(request, request.message.MsgFrom, user, "** USERLIST **");
  mail_in.WriteMailInLine(" List of all registered Tarnbridge users:");
  mail_in.WriteMailInLine(" " + std::string(44, '-'));
  mail_in.WriteMailInLine("");
  for (const UserRecord& entry : request.config.Users) {
    if (!entry.UserCall.empty())
      mail_in.WriteMailInLine(entry.UserCall + "  " + entry.UserRealname);
  }
  mail_in.EndMailInMessage();
}

// The request's body up to its end line (not included) goes into the
// circular; the export file's end ends the body as well.
void CollectCircular(TextReader& file, const UserRecord& requester) {
  TextWriter circular;
  // A circular still on disk is added to, not overwritten, so its text goes out together with this
  // one.
  if (FileExists(kCircularName)) {
    circular.Append(kCircularName);
  } else {
    circular.Create(kCircularName);
  }
  circular.WriteLine("------- Message to ALL send by: " + requester.UserCall + " ---");
  circular.WriteLine("");
  std::string line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    // The end line is consumed before the loop breaks, so the file already stands behind the
    // request and its text must not be skipped again.
    if (EndsFbbMessage(line)) break;
    circular.WriteLine(line);
  }
  circular.WriteLine("");
  circular.Close();
}

// Writes one complete message per user, each with its own number and a fresh read of the circular.
// Users whose PersonalMail is not exactly `1`, or who have no call, get none. The file is deleted
// after the last copy, so the next ALL request starts a new one.
void SendCircular(const Request& request) {
  if (!FileExists(kCircularName)) return;
  for (const UserRecord& user : request.config.Users) {
    if (user.PersonalMail != "1" || user.UserCall.empty()) continue;
    StartReply(request, user.UserCall, user, "** To ALL Tarnbridge Users **");
    CopyFileLines(request.mail_in, kCircularName);
    request.mail_in.EndMailInMessage();
  }
  DeleteFile(kCircularName);
}

// The order matters: the body is first moved from the export file into the circular and that file
// closed, because it is then opened again by name for each copy.
void AnswerAll(const Request& request, const UserRecord& requester) {
  CollectCircular(request.file, requester);
  SendCircular(request);
}

// The reply is started before the file is looked for, so the requester gets a message either way:
// the file's lines, or `missing` followed by the request to inform the sysop.
void AnswerTextFile(const Request& request, const UserRecord& user, std::string_view title,
                    std::string_view name, std::string_view missing) {
  MailInWriter& mail_in = request.mail_in;
  StartReply(request, request.message.MsgFrom, user, title);
  if (FileExists(name)) {
    CopyFileLines(mail_in, name);
  } else {
    mail_in.WriteMailInLine(missing);
    mail_in.WriteMailInLine(kPleaseInform);
  }
  mail_in.EndMailInMessage();
}

void AnswerManual(const Request& request, const UserRecord& user) {
  AnswerTextFile(request, user, "** Tarnbridge Manual **", kManualName,
                 " SERVER ERROR: Gateway Manual (TARNBR.MAN) not found!");
}

void AnswerBbsInfo(const Request& request, const UserRecord& user) {
  AnswerTextFile(request, user, "** Tarnbridge BBS-Info **", kBbsInfoName,
                 " SERVER ERROR: BBS-infofile (TARNBR.BBS) not found!");
}

// One row of the command table. `word` must be in upper case, since the subject is upper-cased
// before the search. `reads_body` must be true exactly when `answer` reads the request's text up
// to its end line, because the caller skips the text when no answer has done so.
struct Command {
  std::string_view word;
  void (*answer)(const Request&, const UserRecord&);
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

struct Answered {
  int answers = 0;
  bool body_read = false;
};

// Tries every row without stopping at the first hit, so `MANUAL LOG` gets two answers, LOG first
// because the table sets the order and not the subject. `CATALOG` is answered as LOG. A subject
// with no known word gives 0 answers and an unread body.
Answered AnswerCommands(const Request& request, std::string_view subject, const UserRecord& user) {
  Answered answered;
  for (const Command& command : kCommands) {
    if (subject.find(command.word) == std::string_view::npos) continue;
    command.answer(request, user);
    ++answered.answers;
    answered.body_read = answered.body_read || command.reads_body;
  }
  return answered;
}

constexpr std::string_view kUndeliveredMark = "Undelivered: ";
constexpr std::string_view kSysopCall = "SYSOP";

// The first lines of a returned message: why, and how FidoNet mail is
// addressed (the manual's control lines).
using Reason = std::string_view[2];
constexpr Reason kReasonNobodyTakes = {
    " No FidoNet area, address or answer takes it, and private mail is never",
    " published in an echo area."};
constexpr Reason kReasonNotRegistered = {
    " Only registered users can send mail to FidoNet: the sysop registers users",
    " for FidoNet mail (SP SYSOP)."};
constexpr Reason kReasonNobodyRemembered = {
    " The gateway knows no FidoNet author of that name: answers go only to the",
    " authors of messages it brought in."};
constexpr std::string_view kHowToAddress[] = {
    "",
    " FidoNet mail is a private message to FIDO with these two lines at the",
    " top of its text, each on a line of its own:",
    "",
    "   @AREA:NETMAIL",
    "   @TO:Name of the addressee (zone:net/node)",
    "",
    " or @AREA: with an echo area's tag and @TO:All. SERVER sends the manual",
    " (subject MANUAL).",
    "",
    " Your message as it was:",
    "",
};

const Reason& ReasonOf(Undelivered why) {
  switch (why) {
    case Undelivered::kNotRegistered:
      return kReasonNotRegistered;
    case Undelivered::kNobodyRemembered:
      return kReasonNobodyRemembered;
    case Undelivered::kNo:
    case Undelivered::kNobodyTakes:
      break;
  }
  return kReasonNobodyTakes;
}

// One copy, to `addressee`: the text is read from `text_start` to the
// message's end line, or to the export file's end.
void WriteReturned(const ExportMessage& message, Undelivered why, const Configuration& config,
                   TextReader& file, std::int64_t text_start, std::string_view addressee,
                   MailInWriter& mail_in, BidCounter& bids) {
  const std::string& bid = bids.NextBid();
  const MainSettings& settings = config.Settings;
  mail_in.StartMailInMessage(settings, 'P', addressee, kServerSender,
                             std::string(kUndeliveredMark) + message.MsgSubject, bid);
  mail_in.WriteRoutingLine(settings, bid);
  mail_in.WriteMailInLine(" Your message to " + message.MsgTo + " did not go to FidoNet.");
  for (const std::string_view line : ReasonOf(why)) mail_in.WriteMailInLine(line);
  for (const std::string_view line : kHowToAddress) mail_in.WriteMailInLine(line);
  // Each copy needs the whole text, and a copy written before this one has already read the file
  // past it.
  file.Seek(text_start);
  std::string line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    if (EndsFbbMessage(line)) break;
    // A line read from the export file has no CR or LF, and its 1Ah
    // were read as blanks: nothing in it for the writer to look for.
    mail_in.WriteMailInLine(line, std::string_view::npos);
  }
  mail_in.EndMailInMessage();
}

// True for a non-empty run of ASCII letters and digits: `AB1CDE` passes, `AB1CDE-2` does not. The
// empty test is needed because all_of is true for an empty range.
bool IsCallWord(std::string_view call) {
  return !call.empty() && std::ranges::all_of(call, [](char c) {
    return (c >= '0' && c <= '9') || (UpCase(c) >= 'A' && UpCase(c) <= 'Z');
  });
}

// The sender's own BBS when the sender is registered; otherwise FBB finds
// the call from its own records. Nothing for a header line that gave no
// call: then only the sysop gets it.
std::string SenderAddress(const ExportMessage& message, const Configuration& config) {
  // Index 0 means that nobody was found, so a registered sender has a non-zero index.
  const int found_user = FindRegisteredSender(config, message.MsgFrom);
  if (found_user != 0) return message.MsgFrom + " @ " + config.Users[found_user].HomeBBS;
  return IsCallWord(message.MsgFrom) ? message.MsgFrom : std::string();
}

// MAIL.IN stays open from the run's first answer to the commit that
// publishes the packet: the requests stay in FBBMAIL until then, and that
// commit makes MAIL.IN durable once for all of them.
void OpenForAnswers(MailInWriter& mail_in) {
  if (!mail_in.IsOpen()) mail_in.OpenMailIn();
}

}  // namespace

void ReturnUndelivered(const ExportMessage& message, Undelivered why, const Configuration& config,
                       TextReader& file, MailInWriter& mail_in, BidCounter& bids) {
  // Noted before any text is read, because both copies seek back to it. The sysop's copy is
  // written whether or not the sender has an address, so the file is read to the end line in
  // either case.
  const std::int64_t text_start = file.Position();
  OpenForAnswers(mail_in);
  const std::string sender = SenderAddress(message, config);
  if (!sender.empty()) WriteReturned(message, why, config, file, text_start, sender, mail_in, bids);
  WriteReturned(message, why, config, file, text_start, kSysopCall, mail_in, bids);
}

// An upper bound, not the exact count: entries without a call are counted too, and ALL counts as a
// command although it writes only the circular's copies. With 7 commands and 20 entries it gives
// 27, while the answers take at most 6 + 20 = 26.
LongInt LargestServerAnswer(const Configuration& config) {
  LongInt users = 0;
  for ([[maybe_unused]] const UserRecord& user : config.Users) ++users;
  return static_cast<LongInt>(std::size(kCommands)) + users;
}

int AnswerServerRequest(const ExportMessage& message, const Configuration& config, TextReader& file,
                        MailInWriter& mail_in, BidCounter& bids) {
  const int found_user = FindRegisteredSender(config, message.MsgFrom);
  if (found_user == 0) {
    // The text still has to be passed over, or the caller would go on reading in the middle of
    // this request.
    SkipExportMessageText(file);
    return 0;
  }
  std::string subject = message.MsgSubject;
  UpCaseInPlace(subject);
  OpenForAnswers(mail_in);
  const Request request{message, config, file, mail_in, bids};
  const Answered answered = AnswerCommands(request, subject, config.Users[found_user]);
  // After ALL has read the body, another skip would start in the message that follows.
  if (!answered.body_read) SkipExportMessageText(file);
  return answered.answers;
}
