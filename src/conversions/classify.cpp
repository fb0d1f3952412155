#include "conversions/classify.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/fbb_message_end.h"
#include "mail/message_state.h"
#include "conversions/export_reader.h"
#include "platform/ascii_case.h"

namespace {

constexpr std::string_view kBadArea = "PR_BAD";
constexpr std::string_view kUnknownArea = "PR_UNKNOWN";
constexpr std::string_view kNetmailArea = "NETMAIL";
constexpr std::string_view kElcomArea = "UUCP";
constexpr std::string_view kReservedArea = "UUCP2";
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
bool ReadControlCandidate(bool upper_case) {
  if (ExportFileAtEnd()) {
    MsgLine = std::string(kFbbMessageEnd);
    return false;
  }
  ReadExportLine();
  if (upper_case) UpperCaseLine();
  return !EndsFbbMessage(MsgLine);
}

bool HoldsAreaLine() {
  const std::size_t at = MsgLine.find("@AREA:");
  return at != std::string::npos && at < kAreaMarkReach;
}

bool HoldsToLine() {
  return Contains(MsgLine, "@TO:") || Contains(MsgLine, "@to:") || Contains(MsgLine, "@To:");
}

void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

void SearchAreaTable(const Configuration& config, ExportCounters& counters) {
  ++counters.PtoFPacketCount;
  MapCallsToNames(config);
  MsgArea.clear();

  std::string to_name = MsgTo;
  std::string to_route;
  if (const std::size_t at = MsgTo.find('@'); at != std::string::npos) {
    // The one character on each side of the "@" (normally a blank) belongs
    // to neither half.
    to_name = MsgTo.substr(0, at == 0 ? 0 : at - 1);
    to_route = at + 2 < MsgTo.size() ? MsgTo.substr(at + 2) : std::string();
  }

  const int last = std::min<int>(config.PtoFAreaCount, kTableEntries);
  for (int i = 1; i <= last && MsgArea.empty(); ++i) {
    const PtoFArea& area = config.PtoFAreas[i];
    const bool name_fits = Contains(area.ToWords, to_name) || Contains(area.ToWords, "+");
    const bool route_fits = Contains(area.AtWords, to_route) || Contains(area.AtWords, "+");
    if (name_fits && route_fits) MsgArea = area.AreaName;
  }
  if (MsgArea.empty()) MsgArea = std::string(kUnknownArea);
}

// The text after "@AREA:", found from the line's first "@"; a further "@"
// takes its five following characters with it.
void TakeAreaTag() {
  const std::size_t at = MsgLine.find('@');
  std::string tag = at + 6 < MsgLine.size() ? MsgLine.substr(at + 6) : std::string();
  if (const std::size_t more = tag.find('@'); more != std::string::npos) tag.erase(more, 6);
  MsgArea = TrimTail(tag);
}

void TakeAddressee() {
  ReplaceFirst(MsgLine, "@To:", "@TO:");
  ReplaceFirst(MsgLine, "@to:", "@TO:");
  const std::size_t at = MsgLine.find("@TO:");
  std::string to = MsgLine.substr(at + 4);
  if (const std::size_t more = to.find("@TO:"); more != std::string::npos) to.erase(more, 4);
  MsgTo = TrimTail(to);
}

void AddressInternetGate(const FidoAddress& gate, ExportCounters& counters) {
  MsgTo = TrimTail(MsgTo);
  IsEmail = true;
  IsNetmail = true;
  DestAddr.Zone = gate.zone;
  DestAddr.Net = gate.net;
  DestAddr.Node = gate.node;
  DestAddr.Point = gate.point;
  DestAddr.ZoneText = std::to_string(gate.zone);
  DestAddr.NetText = std::to_string(gate.net);
  DestAddr.NodeText = std::to_string(gate.node);
  DestAddr.PointText = std::to_string(gate.point);
  ++counters.PtoFEmailCount;
}

// A message the control lines cannot address goes to the uplink's sysop as
// FBB gave it: the header's names, and the text read again from its first
// line, control lines included.
void MarkBad(std::int64_t text_start, const std::string& to, const std::string& from) {
  MsgArea = std::string(kBadArea);
  MsgTo = to;
  MsgFrom = from;
  ExportFile.Seek(text_start);
}

// False when a control line is missing.
bool TakeControlLines() {
  while (ReadControlCandidate(true) && !HoldsAreaLine()) {
  }
  if (EndsFbbMessage(MsgLine)) return false;
  TakeAreaTag();

  while (ReadControlCandidate(false) && !HoldsToLine()) {
  }
  if (EndsFbbMessage(MsgLine)) return false;
  TakeAddressee();
  return true;
}

void FollowControlLines(const Configuration& config, ExportCounters& counters) {
  const std::int64_t text_start = ExportFile.Position();
  const std::string to = MsgTo;
  const std::string from = MsgFrom;
  if (!TakeControlLines()) {
    MarkBad(text_start, to, from);
    return;
  }
  MsgFrom = config.Users[FoundUser].UserRealname;

  const std::string& mode = config.Settings.UucpGateMode;
  if (MsgArea == kNetmailArea) {
    ParseFidoAddress(counters);
    // Echomail of the area NETMAIL would go to the tossers' bad areas.
    if (!IsNetmail) MarkBad(text_start, to, from);
    return;
  }
  if (MsgArea == kElcomArea && (mode == "1" || mode == "3"))
    AddressInternetGate(config.Settings.ElcomGate, counters);
  if (MsgArea == kReservedArea && (mode == "2" || mode == "3")) {
    AddressInternetGate(config.Settings.ReservedGate, counters);
  }
  if (MsgArea != kElcomArea && MsgArea != kReservedArea) ++counters.PtoFEchoCount;
}

}  // namespace

void ClassifyMessage(const Configuration& config, ExportCounters& counters) {
  IsNetmail = false;
  IsEmail = false;
  FindRegisteredSender(config);
  if (UserFound && MsgTo.starts_with("FIDO")) {
    FollowControlLines(config, counters);
    return;
  }
  SearchAreaTable(config, counters);
}

void MapCallsToNames(const Configuration& config) {
  for (int i = 1; i <= kTableEntries; ++i) {
    const UserRecord& user = config.Users[i];
    if (user.UserCall.empty()) continue;
    if (MsgFrom == user.UserCall) MsgFrom = user.UserRealname;
    if (Contains(MsgTo, user.UserCall)) MsgTo = user.UserRealname;
  }
}

void UpperCaseLine() {
  UpCaseInPlace(MsgLine);
}

void ParseFidoAddress(ExportCounters& counters) {
  DestAddr = FidoDestination{};
  const std::string_view to = MsgTo;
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

  if (open_pos > 0)
    SetAddressText(DestAddr.ZoneText, DestAddr.Zone, Between(to, open_pos, colon_pos));
  if (colon_pos > 0 && slash_pos > 0) {
    SetAddressText(DestAddr.NetText, DestAddr.Net, Between(to, colon_pos, slash_pos));
  }
  if (slash_pos > 0) {
    const std::size_t node_end = dot_pos > 0 ? dot_pos : close_pos;
    SetAddressText(DestAddr.NodeText, DestAddr.Node, Between(to, slash_pos, node_end));
  }
  if (dot_pos > 0 && close_pos > 0) {
    SetAddressText(DestAddr.PointText, DestAddr.Point, Between(to, dot_pos, close_pos));
  }

  MsgTo = open_pos > 0 ? TrimTail(to.substr(0, open_pos - 1)) : std::string();
  if (DestAddr.Zone != 0 && DestAddr.Net != 0 && DestAddr.Node != 0) {
    IsNetmail = true;
    ++counters.PtoFNetmailCount;
  }
}

void FindRegisteredSender(const Configuration& config) {
  UserFound = false;
  for (int i = 1; i <= kTableEntries; ++i) {
    const std::string& call = config.Users[i].UserCall;
    if (!call.empty() && MsgFrom == call) {
      UserFound = true;
      FoundUser = i;
      return;
    }
  }
}
