/*
 * Shows one user record at a time as editable fields and posts the gateway manual to that user on
 * request. ShowUserRecord ties the fields to the record CurrentUser selects, so a change of
 * CurrentUser in Edit's key loop is followed by a call of it. SendManual goes through
 * SendManualTo, which either shows why nothing is sent or posts through the caller's MailInWriter,
 * and then rebuilds the screen behind the message box. In the key loop, only F2 saves the users.
 */
#include "console/user_editor.h"

#include <string>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/mail_in.h"
#include "console/console_colours.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "console/screen_images.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr const char* kManualName = "TARNBR.MAN";
constexpr const char* kManualSubject = "Packet <-> Fido Gateway Manual";
// The manual goes to a six-character call at a six-character BBS.
constexpr std::size_t kRouteWordLength = 6;
constexpr unsigned kSendingPause = 2000;
constexpr unsigned kNotFoundPause = 1000;

const std::string kCallMask(12, '!');
const std::string kNameMask = "!" + std::string(39, 'x');
const std::string kPhoneMask(12, '9');

// The one-line message box, its first line left empty.
void OpenMessageBox() {
  OpenBox(10, 10, 70, 14, colour::kBoxForeground, colour::kBoxBackground);
  TextColor(colour::kBoxTitle);
  WriteLn();
}

// The manual goes without a bulletin id.
void PostManual(MailInWriter& mail_in, const MainSettings& settings, const std::string& call,
                const std::string& bbs, TextReader& manual) {
  mail_in.OpenMailIn();
  mail_in.StartMailInMessage(settings, 'P', call + " @ " + bbs, "SERVER", kManualSubject, "");
  mail_in.WriteMailInLines(manual);
  mail_in.EndMailInMessage();
  mail_in.CloseMailIn();
}

// The pause keeps the reason on the screen, since SendManual redraws the record as soon as this
// returns.
void ShowNotSent(std::string_view reason) {
  OpenMessageBox();
  WriteLn(std::string(reason) + "\a");
  Delay(kNotFoundPause);
}

// A message without an addressee would reach FBB as "SP  @ ", which it
// cannot deliver.
void SendManualTo(MailInWriter& mail_in, const MainSettings& settings, const UserRecord& user) {
  // The cut to six characters drops a suffix behind a full-length call: "AB1CDE-7" becomes
  // "AB1CDE".
  const std::string call = TrimTail(user.UserCall).substr(0, kRouteWordLength);
  if (call.empty()) {
    ShowNotSent("      * No call in this entry: manual not sent *");
    return;
  }
  // Checked before MAIL.IN is opened, so a missing manual leaves no message begun there.
  if (!FileExists(kManualName)) {
    ShowNotSent("     * Gateway Manual (TARNBR.MAN) not found! *");
    return;
  }
  TextReader manual;
  manual.Open(kManualName);
  OpenMessageBox();
  const std::string bbs = TrimTail(user.HomeBBS).substr(0, kRouteWordLength);
  WriteLn("     * SENDING GATEWAY-MANUAL TO " + call + " @ " + bbs + " *");
  Delay(kSendingPause);
  PostManual(mail_in, settings, call, bbs, manual);
  manual.Close();
}

}  // namespace

void UserEditor::ShowUserRecord(Configuration& config) {
  ExpandScreen(UserScreen.data(), static_cast<std::uint16_t>(UserScreen.size()), 0);
  // The number is written after the image, which would otherwise overwrite it.
  GotoXY(33, 7);
  Write(std::to_string(CurrentUser));
  UserRecord& user = config.Users[CurrentUser];
  fields_.ClearFields();
  fields_.AddField(32, 10, user.UserCall, kCallMask, 'S');
  fields_.AddField(32, 11, user.UserRealname, kNameMask, 'S');
  fields_.AddField(32, 12, user.HomeBBS, kCallMask, 'S');
  fields_.AddField(32, 14, user.PersonalMail, "9", 'S');
  fields_.AddField(32, 18, user.PhoneNumber, kPhoneMask, 'S');
  fields_.AddField(32, 19, user.Address, kNameMask, 'S');
  for (int i = 1; i <= fields_.FieldCount(); ++i) fields_.LoadField(i);
}

void UserEditor::SendManual(Configuration& config, MailInWriter& mail_in) {
  SendManualTo(mail_in, config.Settings, config.Users[CurrentUser]);
  // The message box leaves its own text colour set, and cursor positions count from the window's
  // corner: the full window must be back before ShowUserRecord places the number at column 33, row
  // 7.
  TextColor(colour::kConsoleForeground);
  TextBackground(colour::kConsoleBackground);
  Window(1, 1, kScreenColumns, kScreenRows);
  ShowUserRecord(config);
}

Byte UserEditor::Edit(Configuration& config, MailInWriter& mail_in) {
  ShowUserRecord(config);
  Byte key = 0;
  do {
    CursorOff();
    key = ReadKey();
    switch (key) {
      case scan::kF1:
        fields_.EditPage([&] { ShowUserRecord(config); });
        break;
      case scan::kF2:
        SaveUsers(config);
        break;
      case scan::kF3:
        // At record 1 the number stays, so it never reaches 0, which FindRegisteredSender returns
        // for no match; the redraw runs either way.
        if (CurrentUser > 1) --CurrentUser;
        ShowUserRecord(config);
        break;
      case scan::kF4:
        // The last record is kTableEntries itself, as the table is counted from 1; F4 there only
        // shows it again.
        if (CurrentUser < kTableEntries) ++CurrentUser;
        ShowUserRecord(config);
        break;
      case scan::kF5:
        SendManual(config, mail_in);
        break;
      default:
        break;
    }
  } while (key != scan::kF7 && key != kEsc);
  return key;
}
