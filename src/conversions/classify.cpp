#include "conversions/classify.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "conversions/export_reader.h"
#include "mail/fbb_message_end.h"
#include "platform/ascii_case.h"

namespace {

constexpr std::string_view kBadArea = "PR_BAD";
constexpr std::string_view kUnknownArea = "PR_UNKNOWN";
constexpr std::string_view kNetmailArea = "NETMAIL";
constexpr std::string_view kElcomArea = "UUCP";
constexpr std::string_view kReservedArea = "UUCP2";
constexpr std::string_view kFidoWord = "FIDO";
constexpr std::string_view kSysopWord = "SYSOP";
constexpr std::size_t kAddressTextCap = 10;
// "@AREA:" is a control line only when it starts within a line's first five
// characters.
constexpr std::size_t kAreaMarkReach = 5;

// An empty needle is contained in nothing.
bool Contains(std::string_view text, std::string_view needle) {
  return !needle.empty() && text.find(needle) != std::string_view::npos;
}

// 1-based position of the first occurrence, 0 when absent.
std::size_t PosOf(std::string_view text, char c) {
  const std::size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// The characters strictly between two 1-based positions; none when the
// span is empty or reversed.
std::string Between(std::string_view text, std::size_t before, std::size_t after) {
  if (after <= before + 1 || before >= text.size()) return {};
  return std::string(text.substr(before, after - before - 1));
}

// Leading blanks, then decimal digits only; anything else is 0. Kept to its
// low 16 bits, as the packet's fields are.
Word AddressValue(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  Word value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return 0;
    value = static_cast<Word>(value * 10 + (c - '0'));
  }
  return value;
}

void SetAddressText(std::string& text, Word& value, std::string span) {
  if (span.size() > kAddressTextCap) span.resize(kAddressTextCap);
  text = std::move(span);
  value = AddressValue(text);
}

// The next line of the message while a control line is sought; false at
// the message's end line. The end of the export file ends the search as
// that line would.
bool ReadControlCandidate(TextReader& file, std::string& line, bool upper_case) {
  if (file.AtEnd()) {
    line = std::string(kFbbMessageEnd);
    return false;
  }
  file.ReadLine(line);
  if (upper_case) UpCaseInPlace(line);
  return !EndsFbbMessage(line);
}

bool HoldsAreaLine(const std::string& line) {
  const std::size_t at = line.find("@AREA:");
  return at != std::string::npos && at < kAreaMarkReach;
}

bool HoldsToLine(const std::string& line) {
  return Contains(line, "@TO:") || Contains(line, "@to:") || Contains(line, "@To:");
}

void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

void SearchAreaTable(const Configuration& config, ExportRoute& route) {
  route.Counted = ExportCount::kPacket;
  MapCallsToNames(config, route.MsgTo, route.MsgFrom);
  const std::string& to = route.MsgTo;

  std::string to_name = to;
  std::string to_route;
  if (const std::size_t at = to.find('@'); at != std::string::npos) {
    // The one character on each side of the "@" (normally a blank) belongs
    // to neither half.
    to_name = to.substr(0, at == 0 ? 0 : at - 1);
    to_route = at + 2 < to.size() ? to.substr(at + 2) : std::string();
  }

  const int last = std::min<int>(config.PtoFAreaCount, kTableEntries);
  for (int i = 1; i <= last && route.MsgArea.empty(); ++i) {
    const PtoFArea& area = config.PtoFAreas[i];
    const bool name_fits = Contains(area.ToWords, to_name) || Contains(area.ToWords, "+");
    const bool route_fits = Contains(area.AtWords, to_route) || Contains(area.AtWords, "+");
    if (name_fits && route_fits) route.MsgArea = area.AreaName;
  }
  if (route.MsgArea.empty()) route.MsgArea = std::string(kUnknownArea);
}

// The text after "@AREA:", found from the line's first "@"; a further "@"
// takes its five following characters with it.
std::string AreaTag(const std::string& line) {
  const std::size_t at = line.find('@');
  std::string tag = at + 6 < line.size() ? line.substr(at + 6) : std::string();
  if (const std::size_t more = tag.find('@'); more != std::string::npos) tag.erase(more, 6);
  return TrimTail(tag);
}

std::string Addressee(std::string& line) {
  ReplaceFirst(line, "@To:", "@TO:");
  ReplaceFirst(line, "@to:", "@TO:");
  const std::size_t at = line.find("@TO:");
  std::string to = line.substr(at + 4);
  if (const std::size_t more = to.find("@TO:"); more != std::string::npos) to.erase(more, 4);
  return TrimTail(to);
}

void SetDestination(const FidoAddress& address, FidoDestination& dest) {
  dest.Zone = address.zone;
  dest.Net = address.net;
  dest.Node = address.node;
  dest.Point = address.point;
  dest.ZoneText = std::to_string(address.zone);
  dest.NetText = std::to_string(address.net);
  dest.NodeText = std::to_string(address.node);
  dest.PointText = std::to_string(address.point);
}

void AddressInternetGate(const FidoAddress& gate, ExportRoute& route) {
  route.MsgTo = TrimTail(route.MsgTo);
  route.IsEmail = true;
  route.IsNetmail = true;
  SetDestination(gate, route.DestAddr);
  route.Counted = ExportCount::kEmail;
}

// A message the control lines cannot address goes to the uplink's sysop as
// FBB gave it: the header's names, and the text read again from its first
// line, control lines included.
void MarkBad(const ExportMessage& message, TextReader& file, std::int64_t text_start,
             ExportRoute& route) {
  route.MsgArea = std::string(kBadArea);
  route.MsgTo = message.MsgTo;
  route.MsgFrom = message.MsgFrom;
  route.IsNetmail = false;
  route.Counted = ExportCount::kNone;
  file.Seek(text_start);
}

// The area tag and the addressee; false when a control line is missing.
bool TakeControlLines(TextReader& file, ExportRoute& route) {
  std::string line;
  while (ReadControlCandidate(file, line, true) && !HoldsAreaLine(line)) {
  }
  if (EndsFbbMessage(line)) return false;
  route.MsgArea = AreaTag(line);

  while (ReadControlCandidate(file, line, false) && !HoldsToLine(line)) {
  }
  if (EndsFbbMessage(line)) return false;
  route.MsgTo = Addressee(line);
  return true;
}

void FollowControlLines(const ExportMessage& message, const Configuration& config, TextReader& file,
                        int found_user, ExportRoute& route) {
  const std::int64_t text_start = file.Position();
  if (!TakeControlLines(file, route)) {
    MarkBad(message, file, text_start, route);
    return;
  }
  route.MsgFrom = config.Users[found_user].UserRealname;

  const std::string& mode = config.Settings.UucpGateMode;
  const std::string& area = route.MsgArea;
  if (area == kNetmailArea) {
    FidoAddressParse parse = ParseFidoAddress(route.MsgTo);
    route.MsgTo = std::move(parse.MsgTo);
    route.DestAddr = std::move(parse.DestAddr);
    route.IsNetmail = parse.IsNetmail;
    route.Counted = ExportCount::kNetmail;
    // Echomail of the area NETMAIL would go to the tossers' bad areas.
    if (!route.IsNetmail) MarkBad(message, file, text_start, route);
    return;
  }
  if (area == kElcomArea && (mode == "1" || mode == "3"))
    AddressInternetGate(config.Settings.ElcomGate, route);
  if (area == kReservedArea && (mode == "2" || mode == "3")) {
    AddressInternetGate(config.Settings.ReservedGate, route);
  }
  if (area != kElcomArea && area != kReservedArea) route.Counted = ExportCount::kEcho;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  }
  return true;
}

std::string_view TrimmedView(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

// The addressee of a possible answer: FBB addresses one to the sender word
// at the gateway's call, as the message's routing line gave it
// ("JANDEV @ DB0FID.#NRW.DEU.EU"), or to the word alone.
struct AnswerAddressee {
  std::string_view word;
  bool at_gateway = false;  // the route begins with the gateway's call
  bool fits = false;        // no route, or that one
};

AnswerAddressee AnswerAddresseeOf(std::string_view to, const Configuration& config) {
  AnswerAddressee answer;
  const std::size_t at = to.find('@');
  answer.word = TrimmedView(to.substr(0, at));
  if (at == std::string_view::npos) {
    answer.fits = !answer.word.empty();
    return answer;
  }
  const std::string_view route = TrimmedView(to.substr(at + 1));
  answer.at_gateway = SameLetters(route.substr(0, route.find('.')), config.Settings.BbsCall);
  answer.fits = answer.at_gateway && !answer.word.empty();
  return answer;
}

// The words other rules take are never a FidoNet author's.
bool MayBeAnswer(const AnswerAddressee& answer) {
  return answer.fits && !SameLetters(answer.word, kFidoWord) &&
         !SameLetters(answer.word, kSysopWord);
}

// Netmail to the author, from the user's real name.
void AddressAnswer(const RememberedSender& author, const UserRecord& user, ExportRoute& route) {
  route.MsgArea = std::string(kNetmailArea);
  route.IsNetmail = true;
  SetDestination(author.AuthorAddress, route.DestAddr);
  route.MsgTo = author.AuthorName;
  route.MsgFrom = user.UserRealname;
  route.IsReply = true;
  route.ReplyMsgid = author.Msgid;
  route.Counted = ExportCount::kNetmail;
}

// An answer to a remembered author, when the message is one; false when it
// is left to the other rules.
bool ClassifyAnswer(const ExportMessage& message, const Configuration& config,
                    const RememberedSenders& senders, int found_user, ExportRoute& route) {
  const AnswerAddressee answer = AnswerAddresseeOf(message.MsgTo, config);
  if (!MayBeAnswer(answer)) return false;
  const std::optional<RememberedSender> author = senders.Find(answer.word, message.MsgSubject);
  if (!author) {
    if (answer.at_gateway) route.Returned = Undelivered::kNobodyRemembered;
    return answer.at_gateway;
  }
  if (found_user == 0) {
    route.Returned = Undelivered::kNotRegistered;
    return true;
  }
  AddressAnswer(*author, config.Users[found_user], route);
  return true;
}

// Private mail that would end in an echo area goes back instead.
void KeepPrivate(const ExportMessage& message, ExportRoute& route) {
  if (route.IsNetmail) return;
  if (route.MsgArea == kUnknownArea || route.MsgArea == kBadArea) {
    route.Returned = Undelivered::kNobodyTakes;
  }
  if (!route.UserFound && message.MsgTo.starts_with(kFidoWord)) {
    route.Returned = Undelivered::kNotRegistered;
  }
}

}  // namespace

ExportRoute ClassifyMessage(const ExportMessage& message, const Configuration& config,
                            const RememberedSenders& senders, TextReader& file) {
  ExportRoute route;
  route.MsgTo = message.MsgTo;
  route.MsgFrom = message.MsgFrom;
  const int found_user = FindRegisteredSender(config, message.MsgFrom);
  route.UserFound = found_user != 0;
  const bool is_private = IsPrivateMessage(message);
  if (is_private && ClassifyAnswer(message, config, senders, found_user, route)) return route;
  if (route.UserFound && message.MsgTo.starts_with(kFidoWord)) {
    FollowControlLines(message, config, file, found_user, route);
  } else {
    SearchAreaTable(config, route);
  }
  if (is_private) KeepPrivate(message, route);
  return route;
}

bool IsPrivateMessage(const ExportMessage& message) {
  return message.Kind == 'P' || message.Kind == 'T';
}

bool IsOwnImport(const ExportMessage& message, const Configuration& config) {
  const std::string& call = config.Settings.BbsCall;
  const std::string_view bid = message.Bid;
  if (call.empty() || bid.size() <= call.size()) return false;
  const std::size_t mark = bid.size() - call.size() - 1;
  return bid[mark] == '_' && SameLetters(bid.substr(mark + 1), call);
}

void MapCallsToNames(const Configuration& config, std::string& to, std::string& from) {
  for (int i = 1; i <= kTableEntries; ++i) {
    const UserRecord& user = config.Users[i];
    if (user.UserCall.empty()) continue;
    if (from == user.UserCall) from = user.UserRealname;
    if (Contains(to, user.UserCall)) to = user.UserRealname;
  }
}

FidoAddressParse ParseFidoAddress(std::string_view to) {
  FidoAddressParse parse;
  FidoDestination& dest = parse.DestAddr;
  const std::size_t open_pos = PosOf(to, '(');
  const std::size_t colon_pos = PosOf(to, ':');
  std::size_t slash_pos = PosOf(to, '/');
  if (slash_pos == 0) slash_pos = PosOf(to, '\\');
  const std::size_t close_pos = PosOf(to, ')');

  // The point separator is a "." behind the last "(": scanning back, a "("
  // met first means the name holds the only dots.
  std::size_t dot_pos = 0;
  const std::size_t last_mark = to.find_last_of(".(");
  if (last_mark != std::string_view::npos && to[last_mark] == '.') dot_pos = last_mark + 1;

  if (open_pos > 0) SetAddressText(dest.ZoneText, dest.Zone, Between(to, open_pos, colon_pos));
  if (colon_pos > 0 && slash_pos > 0) {
    SetAddressText(dest.NetText, dest.Net, Between(to, colon_pos, slash_pos));
  }
  if (slash_pos > 0) {
    const std::size_t node_end = dot_pos > 0 ? dot_pos : close_pos;
    SetAddressText(dest.NodeText, dest.Node, Between(to, slash_pos, node_end));
  }
  if (dot_pos > 0 && close_pos > 0) {
    SetAddressText(dest.PointText, dest.Point, Between(to, dot_pos, close_pos));
  }

  parse.MsgTo = open_pos > 0 ? TrimTail(to.substr(0, open_pos - 1)) : std::string();
  parse.IsNetmail = dest.Zone != 0 && dest.Net != 0 && dest.Node != 0;
  return parse;
}

int FindRegisteredSender(const Configuration& config, std::string_view call) {
  if (call.empty()) return 0;
  for (int i = 1; i <= kTableEntries; ++i) {
    if (config.Users[i].UserCall == call) return i;
  }
  return 0;
}
