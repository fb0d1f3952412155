/*
 * Runs the full-screen editor for the two area lists, showing one page of each at a time. The two
 * top entries decide which part of the configuration a page shows; every change of page moves them
 * and then rebuilds the screen and its input fields from the configuration. The key loop in Edit
 * drives this, and the files are written only on F2.
 */
#include "console/area_editor.h"

#include <string>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "console/screen_images.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"

namespace {

// A page shows eight F>P entries in two columns of four, and three P>F blocks.
constexpr int kFtoPPageStep = 8;
// From 1 in steps of 3 the tops run 1, 4 ... 46, 49; the F>P tops run 1, 9 ... 41, 49 in steps of
// 8. Both lists thus end on a page holding just 49 and 50.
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

}  // namespace

void AreaEditor::AddEchoTag(Configuration& config, int entry, int column, int number_column,
                            int row) {
  fields_.AddField(column, row, config.FtoPAreas[entry].EchoTag, kEchoTagMask, 'S');
  WriteNumber(number_column, row, entry);
}

// Entries run down the left column first, then down the right: top 9 puts 9 to 12 left and 13 to
// 16 right. At top 49 the early return keeps the index from passing entry 50.
void AreaEditor::AddFtoPFields(Configuration& config) {
  const int t = FtoPTop;
  AddEchoTag(config, t, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow);
  AddEchoTag(config, t + 1, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow + 1);
  if (FtoPTop >= kFtoPFullPageBelow) return;
  AddEchoTag(config, t + 2, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow + 2);
  AddEchoTag(config, t + 3, kFtoPLeftColumn, kFtoPLeftNumber, kFtoPFirstRow + 3);
  for (int i = 0; i < 4; ++i) {
    AddEchoTag(config, t + 4 + i, kFtoPRightColumn, kFtoPRightNumber, kFtoPFirstRow + i);
  }
}

// Private-mail areas name their recipients as typed; others upper-case them.
void AreaEditor::AddPtoFBlock(Configuration& config, int entry, int block) {
  PtoFArea& area = config.PtoFAreas[entry];
  const int row = kPtoFFirstRow + block * kPtoFBlockRows;
  fields_.AddField(kPtoFColumn, row, area.AreaName, kAreaNameMask, 'S');
  WriteNumber(kPtoFNumber, row, entry);
  // Decided when the page is built, from the name as it stands then, and matched anywhere within
  // it.
  const bool is_private = area.AreaName.find("PR_PRIVATE") != std::string::npos;
  fields_.AddField(kPtoFColumn, row + 1, area.ToWords, is_private ? kPrivateWordsMask : kWordsMask,
                   'S');
  // Each block further down gets a field two characters shorter: 51, 49 and 47.
  const std::string at_mask(static_cast<std::size_t>(kAtWordsLongest - 2 * block), '!');
  fields_.AddField(kPtoFColumn, row + 2, area.AtWords, at_mask, 'S');
}

void AreaEditor::AddPtoFFields(Configuration& config) {
  AddPtoFBlock(config, PtoFTop, 0);
  AddPtoFBlock(config, PtoFTop + 1, 1);
  if (PtoFTop < kPtoFFullPageBelow) AddPtoFBlock(config, PtoFTop + 2, 2);
}

void AreaEditor::PreviousPage() {
  if (PtoFTop > 2) PtoFTop -= kPtoFPageStep;
  if (FtoPTop > 7) FtoPTop -= kFtoPPageStep;
}

// Each list stops at 49 by itself. F>P gets there after six steps and waits while P>F needs
// sixteen, but going back moves both at once, so the same P>F page can appear beside a different
// F>P page.
void AreaEditor::NextPage() {
  if (PtoFTop < 48) PtoFTop += kPtoFPageStep;
  if (FtoPTop < 43) FtoPTop += kFtoPPageStep;
}

void AreaEditor::ShowAreaPage(Configuration& config) {
  ExpandScreen(AreaScreen.data(), static_cast<std::uint16_t>(AreaScreen.size()), 0);
  // Without this the fields of the page before would remain beside the new ones.
  fields_.ClearFields();
  AddFtoPFields(config);
  AddPtoFFields(config);
  for (int i = 1; i <= fields_.FieldCount(); ++i) fields_.LoadField(i);
}

Byte AreaEditor::Edit(Configuration& config) {
  FtoPTop = 1;
  PtoFTop = 1;
  ShowAreaPage(config);
  Byte key = 0;
  do {
    CursorOff();
    key = ReadKey();
    switch (key) {
      case scan::kF1:
        fields_.EditPage([&] { ShowAreaPage(config); });
        break;
      case scan::kF2:
        fields_.ClearFields();
        SaveAreaLists(config);
        break;
      case scan::kF3:
        PreviousPage();
        ShowAreaPage(config);
        break;
      case scan::kF4:
        NextPage();
        ShowAreaPage(config);
        break;
      default:
        break;
    }
  } while (key != scan::kF7 && key != kEsc);
  // The closing key tells the caller whether F7 or Esc ended the editing; neither of them saves.
  return key;
}
