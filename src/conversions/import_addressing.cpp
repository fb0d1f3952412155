#include "conversions/import_addressing.h"

#include <algorithm>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "platform/ascii_case.h"

namespace {

constexpr std::size_t kWordLength = 6;
constexpr std::size_t kNameCompareLength = 25;
constexpr std::size_t kDestLineLength = 25;
constexpr std::size_t kSenderCallLength = 25;
constexpr char kPersonalMailOn[] = "1";
constexpr std::size_t kMinCallLength = 3;
constexpr std::size_t kMaxCallLength = 6;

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

AddresseeLookup LookUpAddressee(const PackedMessage& message, std::string_view area,
                                const Configuration& config) {
  AddresseeLookup found;
  const std::string to_upper = ToUpper(message.MsgTo);
  for (int i = 1; i <= kTableEntries; ++i) {
    const std::string& realname = config.Users[i].UserRealname;
    // Unused entries stand for nobody: an addressee of blanks or an empty
    // area must not match them.
    if (!message.MsgTo.empty() && !realname.empty() && EqualsUpperPrefix(to_upper, realname)) {
      found.UserFound = true;
      found.FoundUser = i;
    }
    const std::string& tag = config.FtoPAreas[i].EchoTag;
    if (!tag.empty() && area == tag) found.AreaListed = true;
  }
  return found;
}

// Types 1 to 3 exclude each other; then PR_PRIVATE's mail; then netmail,
// which always reaches someone: a packet address, or else the sysop.
// Echomail of unlisted areas stays undelivered.
std::optional<MsgType> TypeOf(const PackedMessage& message, std::string_view area,
                              const AddresseeLookup& found) {
  if (found.AreaListed) return found.UserFound ? MsgType::kListedAreaToUser : MsgType::kListedArea;
  if (found.UserFound) return MsgType::kToUser;
  if (area == kPrivateArea) return MsgType::kPrivate;
  if (message.IsEcho()) return std::nullopt;
  return IsCallAtBbs(message.MsgTo) ? MsgType::kPrivate : MsgType::kToSysop;
}

bool TakesPersonalMail(const UserRecord& user) {
  return user.PersonalMail == kPersonalMailOn;
}

// The user's own call at the user's home BBS.
std::string UserRoute(const UserRecord& user) {
  return user.UserCall + " @ " + user.HomeBBS;
}

std::string AreaRoute(std::string_view area, const Configuration& config) {
  return AddresseeWord(area, false, kWordLength) + " @ " + config.Settings.FidoMailTo;
}

// A packet address "CALL @ ROUTE": the route keeps its dots. Written
// "CALL@ROUTE", it gets the blanks of MAIL.IN's command line.
std::string PacketAddress(std::string_view to) {
  std::size_t at = to.find('@');
  if (at == std::string_view::npos) return AddresseeWord(to, false, to.size());
  const std::string call = AddresseeWord(to.substr(0, at), false, at);
  if (IsCallAtBbs(to)) return call + " @ " + std::string(to.substr(at + 1));
  return call + std::string(to.substr(at));
}

std::string CallOrSenderWord(const Configuration& config, std::string_view from) {
  std::string call = CallForName(config, from);
  return call.empty() ? SenderWord(from) : call;
}

std::string DestLineOf(MsgType type, const PackedMessage& message, std::string_view area,
                       const UserRecord* user, const Configuration& config) {
  switch (type) {
    case MsgType::kListedArea:
      return AreaRoute(area, config);
    case MsgType::kListedAreaToUser:
      return TakesPersonalMail(*user) ? UserRoute(*user) : AreaRoute(area, config);
    case MsgType::kToUser:
      return TakesPersonalMail(*user) ? UserRoute(*user)
                                      : AddresseeWord(message.MsgTo, true, kWordLength);
    case MsgType::kPrivate:
      return PacketAddress(message.MsgTo);
    case MsgType::kToSysop:
      return "SYSOP @ " + config.Settings.BbsCall;
  }
  return {};
}

// Bulletins carry the sender's name; private mail the sender's call when
// the sender is registered.
std::string SenderCallOf(MsgType type, const PackedMessage& message, const Configuration& config) {
  if (type == MsgType::kListedArea || type == MsgType::kListedAreaToUser) {
    return SenderWord(message.MsgFrom);
  }
  return CallOrSenderWord(config, message.MsgFrom);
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

// The words stop growing at their length rather than being cut to it.
std::string SenderWord(std::string_view name) {
  std::string word;
  for (std::size_t i = 0; i < name.size() && word.size() < kWordLength; ++i) {
    const char c = name[i];
    if (c == ' ' || c == '.' || c == '@' || IsControl(static_cast<unsigned char>(c))) continue;
    word.push_back(c);
  }
  return word;
}

std::string AddresseeWord(std::string_view text, bool drop_blanks, std::size_t length) {
  std::string word;
  for (std::size_t i = 0; i < text.size() && word.size() < length; ++i) {
    const char c = text[i];
    if (c == '.' || (drop_blanks && c == ' ')) continue;
    word.push_back(c);
  }
  return word;
}

std::string CallForName(const Configuration& config, std::string_view from) {
  std::string call;
  for (const UserRecord& user : config.Users) {
    // An unused entry must not stand for a sender without a name.
    if (!user.UserRealname.empty() && user.UserRealname == from) call = user.UserCall;
  }
  return call;
}

std::optional<ImportAddressing> AddressImportedMessage(const PackedMessage& message,
                                                       const Configuration& config) {
  const std::string area = MsgArea(message);
  const AddresseeLookup found = LookUpAddressee(message, area, config);
  const std::optional<MsgType> type = TypeOf(message, area, found);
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
