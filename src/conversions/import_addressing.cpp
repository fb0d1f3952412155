#include "conversions/import_addressing.h"

#include <algorithm>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "platform/ascii_case.h"
#include "platform/cp437_ascii.h"

namespace {

constexpr std::size_t kWordLength = 6;
constexpr std::size_t kNameCompareLength = 25;
constexpr std::size_t kDestLineLength = 25;
constexpr std::size_t kSenderCallLength = 25;
constexpr char kPersonalMailOn[] = "1";
constexpr std::size_t kMinCallLength = 3;
constexpr std::size_t kMaxCallLength = 6;
constexpr std::string_view kSysopWord = "SYSOP";

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// `upper` equals the first 25 characters of `name` in capitals; compared in
// place, as it is for every user and every message.
bool EqualsUpperPrefix(std::string_view upper, std::string_view name) {
  name = name.substr(0, kNameCompareLength);
  if (upper.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper[i] != UpCase(name[i])) return false;
  }
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
  const char upper = UpCase(c);
  return upper >= 'A' && upper <= 'Z';
}

// A callsign: letters and digits, at least one of each.
bool IsCall(std::string_view text) {
  if (text.size() < kMinCallLength || text.size() > kMaxCallLength) return false;
  if (!std::ranges::all_of(text, [](char c) { return IsDigit(c) || IsLetter(c); })) return false;
  return std::ranges::any_of(text, IsDigit) && std::ranges::any_of(text, IsLetter);
}

constexpr std::size_t kToUpperLength = 25;
constexpr std::size_t kAreaOffset = 5;
constexpr char kPrivateArea[] = "PR_PRIVATE";

// ToUpper: the to text in capitals, its first 25 characters through
// TrimTail.
std::string ToUpper(std::string_view to) {
  std::string upper(to.substr(0, kToUpperLength));
  UpCaseInPlace(upper);
  TrimTailInPlace(upper);
  return upper;
}

// The registered user a message is addressed to, and whether its area is
// listed.
struct AddresseeLookup {
  bool UserFound = false;
  int FoundUser = 0;
  bool AreaListed = false;
};

// The last user that matches counts, and any area that does: each table is
// looked through only as far as it must be, as it is for every message.
AddresseeLookup LookUpAddressee(const PackedMessage& message, std::string_view area,
                                const Configuration& config) {
  AddresseeLookup found;
  // Unused entries stand for nobody: an addressee of blanks or an empty
  // area must not match them.
  if (!message.MsgTo.empty()) {
    const std::string to_upper = ToUpper(message.MsgTo);
    for (int i = kTableEntries; i >= 1 && !found.UserFound; --i) {
      const std::string& realname = config.Users[i].UserRealname;
      if (!realname.empty() && EqualsUpperPrefix(to_upper, realname)) {
        found.UserFound = true;
        found.FoundUser = i;
      }
    }
  }
  for (int i = 1; i <= kTableEntries && !found.AreaListed; ++i) {
    const std::string& tag = config.FtoPAreas[i].EchoTag;
    found.AreaListed = !tag.empty() && area == tag;
  }
  return found;
}

bool TakesPersonalMail(const UserRecord& user) {
  return user.PersonalMail == kPersonalMailOn;
}

// Types 1 to 3 exclude each other; then PR_PRIVATE's mail; then netmail,
// which always reaches someone: a packet address, or else the sysop.
// Echomail of unlisted areas stays undelivered. A user who takes no
// personal mail has no packet address it could go to: the sysop gets it.
std::optional<MsgType> TypeOf(const PackedMessage& message, std::string_view area,
                              const AddresseeLookup& found, const Configuration& config) {
  if (found.AreaListed) return found.UserFound ? MsgType::kListedAreaToUser : MsgType::kListedArea;
  if (found.UserFound) {
    return TakesPersonalMail(config.Users[found.FoundUser]) ? MsgType::kToUser : MsgType::kToSysop;
  }
  if (area == kPrivateArea) return MsgType::kPrivate;
  if (message.IsEcho()) return std::nullopt;
  return IsCallAtBbs(message.MsgTo) ? MsgType::kPrivate : MsgType::kToSysop;
}

// The user's own call at the user's home BBS.
std::string UserRoute(const UserRecord& user) {
  return user.UserCall + " @ " + user.HomeBBS;
}

std::string AreaRoute(std::string_view area, const Configuration& config) {
  std::string route = AddresseeWord(area, kWordLength);
  return route.append(" @ ").append(config.Settings.FidoMailTo);
}

// A packet address "CALL @ ROUTE": the route keeps its dots. Written
// "CALL@ROUTE", it gets the blanks of MAIL.IN's command line.
std::string PacketAddress(std::string_view to) {
  std::size_t at = to.find('@');
  if (at == std::string_view::npos) return AddresseeWord(to, to.size());
  const std::string call = AddresseeWord(to.substr(0, at), at);
  if (IsCallAtBbs(to)) return call + " @ " + std::string(to.substr(at + 1));
  return call + std::string(to.substr(at));
}

std::string CallOrSenderWord(const Configuration& config, const PackedMessage& message) {
  std::string call = CallForName(config, message.MsgFrom);
  return call.empty() ? SenderWord(message, config.Settings) : call;
}

std::string DestLineOf(MsgType type, const PackedMessage& message, std::string_view area,
                       const UserRecord* user, const Configuration& config) {
  switch (type) {
    case MsgType::kListedArea:
      return AreaRoute(area, config);
    case MsgType::kListedAreaToUser:
      return TakesPersonalMail(*user) ? UserRoute(*user) : AreaRoute(area, config);
    case MsgType::kToUser:
      return UserRoute(*user);
    case MsgType::kPrivate:
      return PacketAddress(message.MsgTo);
    case MsgType::kToSysop:
      // No route: at the gateway's own call FBB would see a route back to
      // the partner the message came from and refuse it as a ping-pong.
      return std::string(kSysopWord);
  }
  return {};
}

// Bulletins carry the sender's name; private mail the sender's call when
// the sender is registered.
std::string SenderCallOf(MsgType type, const PackedMessage& message, const Configuration& config) {
  if (type == MsgType::kListedArea || type == MsgType::kListedAreaToUser) {
    return SenderWord(message, config.Settings);
  }
  return CallOrSenderWord(config, message);
}

constexpr std::string_view kMsgidKludge = "\x01MSGID: ";
constexpr char kReservedMark = 'F';

std::optional<unsigned> NumberOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || !std::ranges::all_of(digits, IsDigit)) {
    return std::nullopt;
  }
  unsigned number = 0;
  for (const char c : digits) number = number * 10 + static_cast<unsigned>(c - '0');
  return number;
}

struct NetNode {
  unsigned net = 0;
  unsigned node = 0;
};

// The net and node of a MSGID's address: "2:280/7.1@fidonet 1234abcd".
std::optional<NetNode> NetNodeOfMsgid(std::string_view line) {
  std::string_view address = line.substr(kMsgidKludge.size());
  address = address.substr(0, address.find(' '));
  const std::size_t colon = address.find(':');
  const std::size_t slash = address.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  const std::string_view node = address.substr(slash + 1);
  const auto net_number = NumberOf(address.substr(colon + 1, slash - colon - 1));
  const auto node_number = NumberOf(node.substr(0, node.find_first_of(".@")));
  if (!net_number || !node_number) return std::nullopt;
  return NetNode{*net_number, *node_number};
}

// The author's net and node where the message names them ahead of its text.
NetNode SenderNetNode(const PackedMessage& message) {
  if (message.FirstLine.starts_with(kMsgidKludge)) {
    if (const auto found = NetNodeOfMsgid(message.FirstLine)) return *found;
  }
  std::string_view kludges = message.LeadingKludges;
  for (std::size_t at = kludges.find(kMsgidKludge); at != std::string_view::npos;
       at = kludges.find(kMsgidKludge, at + 1)) {
    if (at > 0 && kludges[at - 1] != '\r') continue;
    const std::string_view line = kludges.substr(at, kludges.find('\r', at) - at);
    if (const auto found = NetNodeOfMsgid(line)) return *found;
  }
  return {message.MsgOrigNet, message.MsgOrigNode};
}

std::string AddressWord(const PackedMessage& message) {
  const NetNode address = SenderNetNode(message);
  std::string word = std::string(1, kReservedMark) + std::to_string(address.net) + "N" +
                     std::to_string(address.node);
  if (word.size() > kWordLength) word = "N" + std::to_string(address.node);
  return word;
}

bool SameWord(std::string_view word, std::string_view reserved) {
  if (word.size() != reserved.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (UpCase(word[i]) != UpCase(reserved[i])) return false;
  }
  return true;
}

// The settings are trimmed when a run starts.
bool IsReservedWord(std::string_view word, const MainSettings& settings) {
  return SameWord(word, "SYSOP") || SameWord(word, "SERVER") || SameWord(word, settings.BbsCall) ||
         SameWord(word, settings.FidoMailTo);
}

int CountedIn(MsgType type, const UserRecord* user) {
  if (type == MsgType::kToSysop) return 3;
  if (type == MsgType::kListedAreaToUser && !TakesPersonalMail(*user)) return 1;
  return static_cast<int>(type);
}

}  // namespace

int MsgTypeNumber(MsgType type) {
  return type == MsgType::kToSysop ? 3 : static_cast<int>(type);
}

std::string MsgArea(const PackedMessage& message) {
  if (message.FirstLineIsText() || message.FirstLine.size() <= kAreaOffset) return {};
  return TrimTail(std::string_view(message.FirstLine).substr(kAreaOffset));
}

bool IsCallAtBbs(std::string_view to) {
  const std::size_t at = to.find('@');
  if (at == std::string_view::npos || !IsCall(to.substr(0, at))) return false;
  const std::string_view route = to.substr(at + 1);
  return !route.empty() && std::ranges::none_of(route, [](char c) {
    return c == ' ' || c == '@' || IsControl(static_cast<unsigned char>(c));
  });
}

std::string SenderWord(const PackedMessage& message, const MainSettings& settings) {
  std::string word = AsciiLettersAndDigits(message.MsgFrom, kWordLength);
  if (word.empty()) word = AddressWord(message);
  if (IsReservedWord(word, settings)) {
    word = (kReservedMark + word).substr(0, kWordLength);
    // Only an @-name or a call of the marked form is left.
    if (IsReservedWord(word, settings)) word = AddressWord(message);
  }
  return word;
}

std::string AddresseeWord(std::string_view text, std::size_t length) {
  std::string word;
  for (std::size_t i = 0; i < text.size() && word.size() < length; ++i) {
    const char c = text[i];
    if (c == '.') continue;
    word.push_back(c);
  }
  return word;
}

// The table is looked through from its end, and only up to the match.
std::string CallForName(const Configuration& config, std::string_view from) {
  for (int i = kTableEntries; i >= 1; --i) {
    const UserRecord& user = config.Users[i];
    // An unused entry must not stand for a sender without a name.
    if (!user.UserRealname.empty() && user.UserRealname == from) return user.UserCall;
  }
  return {};
}

std::optional<ImportAddressing> AddressImportedMessage(const PackedMessage& message,
                                                       const Configuration& config) {
  const std::string area = MsgArea(message);
  const AddresseeLookup found = LookUpAddressee(message, area, config);
  const std::optional<MsgType> type = TypeOf(message, area, found, config);
  if (!type) return std::nullopt;
  const UserRecord* user = found.UserFound ? &config.Users[found.FoundUser] : nullptr;
  ImportAddressing addressing{*type, CountedIn(*type, user),
                              DestLineOf(*type, message, area, user, config),
                              SenderCallOf(*type, message, config)};
  // Type 4 keeps its packet address whole.
  if (*type != MsgType::kPrivate && addressing.DestLine.size() > kDestLineLength) {
    addressing.DestLine.resize(kDestLineLength);
  }
  if (addressing.SenderCall.size() > kSenderCallLength) {
    addressing.SenderCall.resize(kSenderCallLength);
  }
  return addressing;
}
