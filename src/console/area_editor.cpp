#include "console/area_editor.h"

#include <string>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "console/screen_images.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"

Word FtoPTop = 1;
Word PtoFTop = 1;

namespace {

// A page shows eight F>P entries in two columns of four, and three P>F blocks.
constexpr int kFtoPPageStep = 8;
constexpr int kPtoFPageStep = 3;
constexpr int kFtoPLeftColumn = 20, kFtoPLeftNumber = 15;
constexpr int kFtoPRightColumn = 59, kFtoPRightNumber = 54;
constexpr int kFtoPFirstRow = 6;
constexpr int kPtoFColumn = 25, kPtoFNumber = 40;
constexpr int kPtoFFirstRow = 11, kPtoFBlockRows = 4;
constexpr int kAtWordsLongest = 51;
// The entries past these tops do not fit on a page (only 49 and 50 remain).
constexpr Word kFtoPFullPageBelow = 42;
constexpr Word kPtoFFullPageBelow = 47;

const std::string kEchoTagMask(20, '!');
const std::string kAreaNameMask(12, '!');
const std::string kPrivateWordsMask(51, 'x');
const std::string kWordsMask(51, '!');

void WriteNumber(int column, int row, int number) {
  GotoXY(column, row);
  Write(std::to_string(number));
}

void AddEchoTag(int entry, int column, int number_column, int row) {
  AddField(column, row, FtoPAreas[entry].EchoTag, kEchoTagMask, 'S');
  WriteNumber(number_column, row, entry);
}

void AddFtoPFields() {
  const int t = FtoPTop;
  AddEchoTag(t, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow);
  AddEchoTag(t + 1, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow + 1);
  if (FtoPTop >= kFtoPFullPageBelow) return;
  AddEchoTag(t + 2, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow + 2);
  AddEchoTag(t + 3, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow + 3);
  for (int i = 0; i < 4; ++i) {
    AddEchoTag(t + 4 + i, kFtoPRightColumn, kFtoPRightNumber, kFtoPFirstRow + i);
  }
}

// Private-mail areas name their recipients as typed; others upper-case them.
void AddPtoFBlock(int entry, int block) {
  PtoFArea& area = PtoFAreas[entry];
  const int row = kPtoFFirstRow + block * kPtoFBlockRows;
  AddField(kPtoFColumn, row, area.AreaName, kAreaNameMask, 'S');
  WriteNumber(kPtoFNumber, row, entry);
  const bool is_private = area.AreaName.find("PR_PRIVATE") != std::string::npos;
  AddField(kPtoFColumn, row + 1, area.ToWords, is_private ? kPrivateWordsMask : kWordsMask, 'S');
  const std::string at_mask(static_cast<std::size_t>(kAtWordsLongest - 2 * block), '!');
  AddField(kPtoFColumn, row + 2, area.AtWords, at_mask, 'S');
}

void AddPtoFFields() {
  AddPtoFBlock(PtoFTop, 0);
  AddPtoFBlock(PtoFTop + 1, 1);
  if (PtoFTop < kPtoFFullPageBelow) AddPtoFBlock(PtoFTop + 2, 2);
}

void PreviousPage() {
  if (PtoFTop > 2) PtoFTop -= kPtoFPageStep;
  if (FtoPTop > 7) FtoPTop -= kFtoPPageStep;
}

void NextPage() {
  if (PtoFTop < 48) PtoFTop += kPtoFPageStep;
  if (FtoPTop < 43) FtoPTop += kFtoPPageStep;
}

}  // namespace

void ShowAreaPage() {
  ExpandScreen(AreaScreen.data(), static_cast<std::uint16_t>(AreaScreen.size()), 0);
  ClearFields();
  AddFtoPFields();
  AddPtoFFields();
  for (int i = 1; i <= FieldCount(); ++i) LoadField(i);
}

void AreaEditor() {
  FtoPTop = 1;
  PtoFTop = 1;
  ShowAreaPage();
  do {
    CursorOff();
    LastKey = ReadKey();
    switch (LastKey) {
      case scan::kF1:
        EditPage(ShowAreaPage);
        break;
      case scan::kF2:
        ClearFields();
        SaveAreaLists();
        break;
      case scan::kF3:
        PreviousPage();
        ShowAreaPage();
        break;
      case scan::kF4:
        NextPage();
        ShowAreaPage();
        break;
      default:
        break;
    }
  } while (LastKey != scan::kF7 && LastKey != kEsc);
}
