#include "console/area_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "run/run_cycle.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/console_script.h"
#include "support/work_dir.h"

namespace {

class AreaEditorTest : public EditorTest {
 protected:
  Configuration config_;
  AreaEditor editor_;
  Byte last_key_ = 0;
};

TEST_F(AreaEditorTest, FirstPageShowsEightEchoTagsAndThreeAreas) {
  for (int i = 1; i <= 9; ++i) config_.FtoPAreas[i].EchoTag = "tag" + std::to_string(i);
  for (int i = 1; i <= 4; ++i) config_.PtoFAreas[i].AreaName = "area" + std::to_string(i);
  editor_.FtoPTop = 1;
  editor_.PtoFTop = 1;
  editor_.ShowAreaPage(config_);
  struct Cell {
    int column, row;
    std::string text;
  };
  const std::vector<Cell> cells = {
      {15, 6, "1"},
      {20, 6, "TAG1" + std::string(16, ' ')},
      {15, 9, "4"},
      {20, 9, "TAG4"},
      {54, 6, "5"},
      {59, 6, "TAG5"},
      {54, 9, "8"},
      {59, 9, "TAG8" + std::string(16, ' ')},
      {40, 11, "1"},
      {25, 11, "AREA1       "},
      {40, 15, "2"},
      {40, 19, "3"},
      {25, 19, "AREA3       "},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(std::to_string(cell.column) + "," + std::to_string(cell.row));
    EXPECT_EQ(ScreenText(cell.column, cell.row, static_cast<int>(cell.text.size())), cell.text);
  }
  EXPECT_EQ(CellAttr(20, 6), 0x3E);
  ASSERT_EQ(editor_.Fields().FieldCount(), 17);
  EXPECT_EQ(config_.FtoPAreas[9].EchoTag, "tag9") << "entry 9 is not on the first page";
}

TEST_F(AreaEditorTest, AddressFieldsFollowTheBlockAndThePrivateRule) {
  config_.PtoFAreas[1].AreaName = "PR_PRIVATE";
  config_.PtoFAreas[2].AreaName = "pr_private";
  config_.PtoFAreas[3].AreaName = "XPR_PRIVATEX";
  config_.PtoFAreas[3].AtWords = std::string(53, 'a');
  editor_.FtoPTop = 1;
  editor_.PtoFTop = 1;
  editor_.ShowAreaPage(config_);
  struct Expected {
    int field, column, row;
    std::string mask;
  };
  const std::string any(51, 'x'), upper(51, '!');
  const std::vector<Expected> fields = {
      {9, 25, 11, std::string(12, '!')},
      {10, 25, 12, any},
      {11, 25, 13, upper},
      {13, 25, 16, upper},  // the private rule is case-sensitive
      {14, 25, 17, std::string(49, '!')},
      {16, 25, 20, any},
      {17, 25, 21, std::string(47, '!') + "      "},  // a longer member keeps its length
  };
  for (const Expected& e : fields) {
    SCOPED_TRACE(e.field);
    const FieldDef& field = editor_.Fields().Field(e.field);
    EXPECT_EQ(field.Column, e.column);
    EXPECT_EQ(field.Row, e.row);
    EXPECT_EQ(field.Mask, e.mask);
  }
  EXPECT_EQ(config_.PtoFAreas[2].AtWords, std::string(49, ' '));
}

TEST_F(AreaEditorTest, PrivateAreasKeepTheCaseOfTypedWords) {
  config_.PtoFAreas[1].AreaName = "PR_PRIVATE";
  config_.PtoFAreas[2].AreaName = "NETMAIL";
  // Field 10 is entry 1's ToWords, field 13 entry 2's.
  ScriptKeys(Fn(scan::kF1) + Repeat("\r", 9) + "dl1abc\r\r\r" + "dl2xyz" + Fn(scan::kPgDn) +
             Fn(scan::kF7));
  last_key_ = editor_.Edit(config_);
  EXPECT_EQ(config_.PtoFAreas[1].ToWords, "dl1abc" + std::string(45, ' '));
  EXPECT_EQ(config_.PtoFAreas[2].ToWords, "DL2XYZ" + std::string(45, ' '));
}

TEST_F(AreaEditorTest, TheTwoListsPageIndependently) {
  struct Case {
    std::string keys;
    Word ftop, ptop;
  };
  const std::string next = Fn(scan::kF4), prev = Fn(scan::kF3);
  const std::vector<Case> cases = {
      {prev, 1, 1},
      {next, 9, 4},
      {Repeat(next, 6), 49, 19},
      {Repeat(next, 16), 49, 49},
      {Repeat(next, 20), 49, 49},
      {Repeat(next, 16) + prev, 41, 46},
      {Repeat(next, 16) + prev + prev, 33, 43},
      {Repeat(">", 2) + "=", 9, 4},  // the codes of F4 and F3 alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    ScriptKeys(c.keys + Fn(scan::kF7));
    last_key_ = editor_.Edit(config_);
    EXPECT_EQ(editor_.FtoPTop, c.ftop);
    EXPECT_EQ(editor_.PtoFTop, c.ptop);
    EXPECT_EQ(ScreenText(15, 6, 2), std::to_string(c.ftop) + (c.ftop < 10 ? " " : ""));
    EXPECT_EQ(ScreenText(40, 11, 2), std::to_string(c.ptop) + (c.ptop < 10 ? " " : ""));
  }
}

TEST_F(AreaEditorTest, TheLastPagesShowOnlyWhatIsLeft) {
  ScriptKeys(Repeat(Fn(scan::kF4), 16) + Fn(scan::kF7));
  last_key_ = editor_.Edit(config_);
  ASSERT_EQ(editor_.Fields().FieldCount(), 2 + 6);
  EXPECT_EQ(editor_.Fields().Field(1).Row, 6);
  EXPECT_EQ(editor_.Fields().Field(2).Row, 7);
  EXPECT_EQ(ScreenText(15, 7, 2), "50");
  EXPECT_EQ(ScreenText(40, 15, 2), "50");
  EXPECT_EQ(CellAttr(20, 8), 0x3E) << "the image's empty field stays";
  EXPECT_EQ(ScreenText(20, 8, 20), std::string(20, ' '));
  EXPECT_EQ(CellAttr(25, 19), 0x31) << "rows 19-21 stay as the image draws them";
  EXPECT_EQ(ScreenText(25, 19, 12), std::string(12, ' '));
}

TEST_F(AreaEditorTest, SaveWritesBothFilesWithTheShownEntriesBlankFilled) {
  config_.FtoPAreas[1].EchoTag = "FIDO.GER";
  config_.FtoPAreas[9].EchoTag = "Z";
  config_.PtoFAreas[1].AreaName = "NETMAIL";
  ScriptKeys(Fn(scan::kF2) + Fn(scan::kF7));
  last_key_ = editor_.Edit(config_);
  EXPECT_EQ(editor_.Fields().FieldCount(), 0) << "the fields are released before saving";
  const std::string arp = ReadProgramFile(dir_, "GATE_ARP.CFG");
  const std::string arf = ReadProgramFile(dir_, "GATE_ARF.CFG");
  ASSERT_EQ(arp.size(), 1050u);
  ASSERT_EQ(arf.size(), 6050u);
  EXPECT_EQ(arp[0], 20);
  EXPECT_EQ(arp.substr(1, 20), "FIDO.GER" + std::string(12, ' '));
  EXPECT_EQ(arp[8 * 21], 1) << "entry 9 was not shown";
  EXPECT_EQ(arp[8 * 21 + 1], 'Z');
  EXPECT_EQ(arf[0], 12);
  EXPECT_EQ(arf.substr(1, 12), "NETMAIL     ");
  EXPECT_EQ(arf[13], 51) << "ToWords of the first block";
  EXPECT_EQ(arf[67], 51) << "AtWords of the first block";
  EXPECT_EQ(arf[121 + 67], 49) << "AtWords of the second block";
  EXPECT_EQ(arf[2 * 121 + 67], 47) << "AtWords of the third block";
  EXPECT_EQ(arf[3 * 121], 0) << "entry 4 was not shown";
}

}  // namespace
