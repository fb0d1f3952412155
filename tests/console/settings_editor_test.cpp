/*
 * Drives the settings editor with scripted keys and checks the places its values reach: the
 * screen, the Configuration and the saved file. A test fills config_, queues its keys with
 * ScriptKeys and then calls Edit, which reads them until one ends it and returns that key. F1
 * opens the fields, F2 saves, F7 or Esc leaves. Texts are blank-filled to their field width, so
 * expected strings spell out the padding.
 */
#include "console/settings_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/console_script.h"
#include "support/record_bytes.h"
#include "support/work_dir.h"

namespace {

class SettingsEditorTest : public EditorTest {
 protected:
  // The test framework builds a new fixture for each test, so no settings carry over.
  Configuration config_;
  SettingsEditor editor_;
  Byte last_key_ = 0;
};

TEST_F(SettingsEditorTest, ShowsEveryValueInItsPlace) {
  MainSettings& s = config_.Settings;
  s.OrigZone = 2, s.OrigNet = 240, s.OrigNode = 5, s.OrigPoint = 0;
  s.DestZone = 2, s.DestNet = 2400, s.DestNode = 12, s.DestPoint = 9;
  s.BbsCall = "db0abc";
  s.HRoute = "db0abc.deu.eu";
  s.BbsLocation = "berlin";
  s.PktGetDir = "fido\\in";
  s.PktPutDir = "fido\\out";
  s.MailInDir = "fbb\\import";
  s.ExportDir = "fbb\\export";
  s.Origin = "Tarn gate, berlin";
  s.FidoMailTo = "fido";
  s.UucpGateMode = "1";
  s.ElcomGate = FidoAddress{2, 2448, 7, 1};
  s.ReservedGate = FidoAddress{3, 24, 999, 12};
  editor_.ShowSettings(config_);
  struct Cell {
    int column, row;
    std::string text;
  };
  // Numbers are right-aligned in four cells, the gateway zones in one. Call, route, directories
  // and @-name appear in capitals, the location gets a capital first letter, and the origin stays
  // as stored.
  const std::vector<Cell> cells = {
      {25, 6, "   2"},
      {25, 7, " 240"},
      {25, 8, "   5"},
      {25, 9, "   0"},
      {25, 10, "   2"},
      {25, 11, "2400"},
      {25, 12, "  12"},
      {25, 13, "   9"},
      {25, 14, "DB0ABC"},
      {25, 15, "DB0ABC.DEU.EU       "},
      {25, 16, "Berlin" + std::string(19, ' ')},
      {25, 17, "FIDO\\IN" + std::string(43, ' ')},
      {25, 18, "FIDO\\OUT "},
      {25, 19, "FBB\\IMPORT "},
      {25, 20, "FBB\\EXPORT "},
      {13, 21, "Tarn gate, berlin" + std::string(49, ' ')},
      {26, 22, "FIDO  "},
      {68, 6, "1"},
      {57, 12, "2"},
      {59, 12, "2448"},
      {64, 12, "   7"},
      {69, 12, "   1"},
      {57, 13, "3"},
      {59, 13, "  24"},
      {64, 13, " 999"},
      {69, 13, "  12"},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(std::to_string(cell.column) + "," + std::to_string(cell.row));
    EXPECT_EQ(ScreenText(cell.column, cell.row, static_cast<int>(cell.text.size())), cell.text);
    EXPECT_EQ(CellAttr(cell.column, cell.row), 0x3E);
  }
  // Eight numbers for Orig and Dest, nine texts, the gateway choice and two addresses of four
  // numbers: 8 + 9 + 1 + 8.
  EXPECT_EQ(editor_.Fields().FieldCount(), 26);
  EXPECT_EQ(s.BbsCall, "db0abc") << "showing does not store";
  // Showing does pad the stored text, here from 17 to 66 characters.
  EXPECT_EQ(s.Origin.size(), 66u);
}

TEST_F(SettingsEditorTest, EditingFollowsTheFieldOrder) {
  // Orig and Dest, then call, route, location, four directories, origin,
  // @-name, then up to the gateway choice and the two gateway addresses.
  config_.Settings.DestPoint = 7;
  // Like DestPoint above, set to a nonzero value so that the 0 expected later must come from the
  // typed minus.
  config_.Settings.ReservedGate.zone = 5;
  const std::string del = Fn(scan::kDel);
  // A full field moves on by itself, so no Enter follows the six-character call, the choice 3,
  // zone 2, 2448 or 5832; one there would skip a field. Shorter entries need it. -1 wraps to 65535
  // in 16 bits, and Del behind the last digit leaves 240 and 999 as typed.
  const std::string keys = Fn(scan::kF1) + "2\r" + "240" + del + "\r5\r-1\r" + "2\r24\r1\r--\r" +
                           "db" + "x" + "0abc" + "db0abc.deu.eu\r" + "berlin\r" +
                           "fido\\in\rfido\\out\r" + "fbb\\import\rfbb\\export\r" + "My gate\r" +
                           "fido\r" + "3" + "2" + "2448" + "5832" + "\r" + "-" + "999" + del +
                           "\r" + "\r\r" + Fn(scan::kF7);
  ScriptKeys(keys);
  last_key_ = editor_.Edit(config_);
  const MainSettings& s = config_.Settings;
  EXPECT_EQ(s.OrigZone, 2);
  EXPECT_EQ(s.OrigNet, 240);
  EXPECT_EQ(s.OrigNode, 5);
  EXPECT_EQ(s.OrigPoint, 65535);
  EXPECT_EQ(s.DestZone, 2);
  EXPECT_EQ(s.DestNet, 24);
  EXPECT_EQ(s.DestNode, 1);
  EXPECT_EQ(s.DestPoint, 0);
  EXPECT_EQ(s.BbsCall, "DB0ABC") << "a letter at the third place is refused";
  EXPECT_EQ(s.HRoute, "DB0ABC.DEU.EU       ");
  EXPECT_EQ(s.BbsLocation, "Berlin" + std::string(19, ' '));
  EXPECT_EQ(s.PktGetDir, "FIDO\\IN" + std::string(43, ' '));
  EXPECT_EQ(s.PktPutDir, "FIDO\\OUT" + std::string(42, ' '));
  EXPECT_EQ(s.MailInDir, "FBB\\IMPORT" + std::string(40, ' '));
  EXPECT_EQ(s.ExportDir, "FBB\\EXPORT" + std::string(40, ' '));
  EXPECT_EQ(s.Origin, "My gate" + std::string(59, ' '));
  EXPECT_EQ(s.FidoMailTo, "FIDO  ");
  EXPECT_EQ(s.UucpGateMode, "3");
  EXPECT_EQ(s.ElcomGate.zone, 2);
  EXPECT_EQ(s.ElcomGate.net, 2448);
  EXPECT_EQ(s.ElcomGate.node, 5832);
  EXPECT_EQ(s.ElcomGate.point, 0);
  EXPECT_EQ(s.ReservedGate.zone, 0) << "a lone minus stores 0";
  EXPECT_EQ(s.ReservedGate.net, 999);
  EXPECT_EQ(last_key_, scan::kF7) << "Enter on the last field ends editing";
}

TEST_F(SettingsEditorTest, EscInTheOriginKeepsTheAddressesBeforeIt) {
  config_.Settings.Origin = "old";
  // The first Enter leaves OrigZone and 14 more pass fields 2 to 15, so "new" goes into field 16,
  // the origin. Esc drops it and ends only the field editing, so F7 is still needed.
  ScriptKeys(Fn(scan::kF1) + "2\r" + Repeat("\r", 14) + "new" + "\x1b" + Fn(scan::kF7));
  last_key_ = editor_.Edit(config_);
  EXPECT_EQ(config_.Settings.OrigZone, 2);
  EXPECT_EQ(config_.Settings.Origin, "old" + std::string(63, ' '));
}

TEST_F(SettingsEditorTest, SaveWritesTheRecord) {
  config_.Settings.OrigZone = 2;
  config_.Settings.OrigNode = 5;
  config_.Settings.BbsCall = "DB0ABC";
  config_.Settings.FidoMailTo = "FIDO";
  config_.Settings.ReservedGate.point = 7;
  ScriptKeys(Fn(scan::kF2) + "\x1b");
  last_key_ = editor_.Edit(config_);
  const std::string file = ReadProgramFile(dir_, "GATE_BBS.CFG");
  // A text is stored as a length byte and its characters. The eight two-byte numbers fill bytes 0
  // to 15, so the call's length is at 16. The origin's length is at 274 and its 66 characters end
  // at 340, just before the next length.
  ASSERT_EQ(file.size(), 366u);
  EXPECT_EQ(WordAt(file, 0), 5u);
  EXPECT_EQ(WordAt(file, 4), 2u);
  EXPECT_EQ(file[16], 6);
  EXPECT_EQ(file.substr(17, 6), "DB0ABC");
  EXPECT_EQ(file[274], 66) << "the origin is blank-filled";
  EXPECT_EQ(file[341], 1);
  EXPECT_EQ(file[342], ' ');
  EXPECT_EQ(WordAt(file, 357), 7u);
  EXPECT_EQ(file[359], 6);
  EXPECT_EQ(file.substr(360, 6), "FIDO  ");
  EXPECT_EQ(last_key_, kEsc);
}

}  // namespace
