#include "console/settings_editor.h"

#include <string>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "console/screen_images.h"
#include "platform/screen/keyboard.h"

namespace {

constexpr int kValueColumn = 25;
constexpr int kFirstRow = 6;
const std::string kDirectoryMask(50, '!');

void AddGatewayFields(int row, FidoAddress& gate) {
  AddField(57, row, gate.zone, "9", 'W');
  AddField(59, row, gate.net, "9999", 'W');
  AddField(64, row, gate.node, "9999", 'W');
  AddField(69, row, gate.point, "9999", 'W');
}

}  // namespace

void ShowSettings() {
  ExpandScreen(SettingsScreen.data(), static_cast<std::uint16_t>(SettingsScreen.size()), 0);
  ClearFields();
  // Registration order is editing order: after the @-name, Enter goes up to
  // the gateway choice and on to the two gateway addresses.
  MainSettings& s = Settings;
  Word* const addresses[] = {&s.OrigZone, &s.OrigNet, &s.OrigNode, &s.OrigPoint,
                             &s.DestZone, &s.DestNet, &s.DestNode, &s.DestPoint};
  int row = kFirstRow;
  for (Word* number : addresses) AddField(kValueColumn, row++, *number, "9999", 'W');
  AddField(kValueColumn, 14, s.BbsCall, "!!9!!!", 'S');
  AddField(kValueColumn, 15, s.HRoute, "!!9" + std::string(17, '!'), 'S');
  AddField(kValueColumn, 16, s.BbsLocation, "!" + std::string(24, 'x'), 'S');
  AddField(kValueColumn, 17, s.PktGetDir, kDirectoryMask, 'S');
  AddField(kValueColumn, 18, s.PktPutDir, kDirectoryMask, 'S');
  AddField(kValueColumn, 19, s.MailInDir, kDirectoryMask, 'S');
  AddField(kValueColumn, 20, s.ExportDir, kDirectoryMask, 'S');
  AddField(13, 21, s.Origin, std::string(66, 'x'), 'S');
  AddField(26, 22, s.FidoMailTo, "!!!!!!", 'S');
  AddField(68, 6, s.UucpGateMode, "9", 'S');
  AddGatewayFields(12, s.ElcomGate);
  AddGatewayFields(13, s.ReservedGate);
  for (int i = 1; i <= FieldCount(); ++i) LoadField(i);
}

void SettingsEditor() {
  ShowSettings();
  do {
    CursorOff();
    LastKey = ReadKey();
    switch (LastKey) {
      case scan::kF1:
        EditPage(ShowSettings);
        break;
      case scan::kF2:
        SaveMainSettings();
        break;
      default:
        break;
    }
  } while (LastKey != scan::kF7 && LastKey != kEsc);
}
