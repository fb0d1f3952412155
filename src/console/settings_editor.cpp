/*
 * Puts the main settings on the screen as editable fields and runs the key loop over them.
 * ShowSettings draws the image, then registers and loads fields for the caller's Configuration;
 * Edit calls it on entry and hands it to EditPage as a callback. F2 is the one key in the loop
 * that saves, so F7 and Esc end it without a save.
 */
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

}  // namespace

// The columns leave one cell between the parts: a one-digit zone at 57 puts the net at 59, and
// four digits each put the node at 64 and the point at 69.
void SettingsEditor::AddGatewayFields(int row, FidoAddress& gate) {
  fields_.AddField(57, row, gate.zone, "9", 'W');
  fields_.AddField(59, row, gate.net, "9999", 'W');
  fields_.AddField(64, row, gate.node, "9999", 'W');
  fields_.AddField(69, row, gate.point, "9999", 'W');
}

void SettingsEditor::ShowSettings(Configuration& config) {
  ExpandScreen(SettingsScreen.data(), static_cast<std::uint16_t>(SettingsScreen.size()), 0);
  // Without this, a further call would register the same fields again behind the old ones.
  fields_.ClearFields();
  // Registration order is editing order: after the @-name, Enter goes up to
  // the gateway choice and on to the two gateway addresses.
  MainSettings& s = config.Settings;
  Word* const addresses[] = {&s.OrigZone, &s.OrigNet, &s.OrigNode, &s.OrigPoint,
                             &s.DestZone, &s.DestNet, &s.DestNode, &s.DestPoint};
  // The eight numbers fill rows 6 to 13, so the fixed rows below start at 14.
  int row = kFirstRow;
  for (Word* number : addresses) fields_.AddField(kValueColumn, row++, *number, "9999", 'W');
  fields_.AddField(kValueColumn, 14, s.BbsCall, "!!9!!!", 'S');
  fields_.AddField(kValueColumn, 15, s.HRoute, "!!9" + std::string(17, '!'), 'S');
  fields_.AddField(kValueColumn, 16, s.BbsLocation, "!" + std::string(24, 'x'), 'S');
  fields_.AddField(kValueColumn, 17, s.PktGetDir, kDirectoryMask, 'S');
  fields_.AddField(kValueColumn, 18, s.PktPutDir, kDirectoryMask, 'S');
  fields_.AddField(kValueColumn, 19, s.MailInDir, kDirectoryMask, 'S');
  fields_.AddField(kValueColumn, 20, s.ExportDir, kDirectoryMask, 'S');
  fields_.AddField(13, 21, s.Origin, std::string(66, 'x'), 'S');
  fields_.AddField(26, 22, s.FidoMailTo, "!!!!!!", 'S');
  fields_.AddField(68, 6, s.UucpGateMode, "9", 'S');
  AddGatewayFields(12, s.ElcomGate);
  AddGatewayFields(13, s.ReservedGate);
  // Fields count from 1, so the last index is included: the 26 registered above are 1 to 26.
  for (int i = 1; i <= fields_.FieldCount(); ++i) fields_.LoadField(i);
}

Byte SettingsEditor::Edit(Configuration& config) {
  ShowSettings(config);
  Byte key = 0;
  do {
    CursorOff();
    key = ReadKey();
    switch (key) {
      case scan::kF1:
        fields_.EditPage([&] { ShowSettings(config); });
        break;
      case scan::kF2:
        SaveMainSettings(config);
        break;
      default:
        break;
    }
  } while (key != scan::kF7 && key != kEsc);
  return key;
}
