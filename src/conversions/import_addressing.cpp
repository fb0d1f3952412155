#include "conversions/import_addressing.h"

#include <algorithm>

#include "config/config_store.h"
#include "mail/message_state.h"
#include "conversions/import_run.h"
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

const UserRecord& Addressee(const Configuration& config) {
  return config.Users[FoundUser];
}

// The user's own call at the user's home BBS.
std::string UserRoute(const Configuration& config) {
  return Addressee(config).UserCall + " @ " + Addressee(config).HomeBBS;
}

std::string AreaRoute(const Configuration& config) {
  return AddresseeWord(MsgArea, false, kWordLength) + " @ " + config.Settings.FidoMailTo;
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

std::string CallOrSenderWord(const Configuration& config) {
  std::string call = CallForName(config);
  return call.empty() ? SenderWord(MsgFrom) : call;
}

}  // namespace

bool IsCallAtBbs(std::string_view to) {
  const std::size_t at = to.find('@');
  if (at == std::string_view::npos || !IsCall(to.substr(0, at))) return false;
  const std::string_view route = to.substr(at + 1);
  return !route.empty() && std::ranges::none_of(route, [](char c) {
    return c == ' ' || c == '@' || IsControl(static_cast<unsigned char>(c));
  });
}

bool AddresseeTakesPersonalMail(const Configuration& config) {
  return Addressee(config).PersonalMail == kPersonalMailOn;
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

std::string CallForName(const Configuration& config) {
  std::string call;
  for (const UserRecord& user : config.Users) {
    // An unused entry must not stand for a sender without a name.
    if (!user.UserRealname.empty() && user.UserRealname == MsgFrom) call = user.UserCall;
  }
  return call;
}

void LookUpAddressee(const Configuration& config) {
  UserFound = false;
  FoundUser = 0;
  AreaListed = false;
  for (int i = 1; i <= kTableEntries; ++i) {
    const std::string& realname = config.Users[i].UserRealname;
    // Unused entries stand for nobody: an addressee of blanks or an empty
    // area must not match them.
    if (!MsgTo.empty() && !realname.empty() && EqualsUpperPrefix(ToUpper, realname)) {
      UserFound = true;
      FoundUser = i;
    }
    const std::string& tag = config.FtoPAreas[i].EchoTag;
    if (!tag.empty() && MsgArea == tag) AreaListed = true;
  }
}

void BuildAddressing(const Configuration& config, int type) {
  switch (type) {
    case 1:
      DestLine = AreaRoute(config);
      SenderCall = SenderWord(MsgFrom);
      break;
    case 2:
      DestLine = AddresseeTakesPersonalMail(config) ? UserRoute(config) : AreaRoute(config);
      SenderCall = SenderWord(MsgFrom);
      break;
    case 3:
      DestLine = AddresseeTakesPersonalMail(config) ? UserRoute(config)
                                                    : AddresseeWord(MsgTo, true, kWordLength);
      SenderCall = CallOrSenderWord(config);
      break;
    case kToSysop:
      DestLine = "SYSOP @ " + config.Settings.BbsCall;
      SenderCall = CallOrSenderWord(config);
      break;
    default:
      SenderCall = CallOrSenderWord(config);
      DestLine = PacketAddress(MsgTo);
      break;
  }
  // Cut in place: the two keep their storage from message to message.
  if (type != 4 && DestLine.size() > kDestLineLength) DestLine.resize(kDestLineLength);
  if (SenderCall.size() > kSenderCallLength) SenderCall.resize(kSenderCallLength);
}
