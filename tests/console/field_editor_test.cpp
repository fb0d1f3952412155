#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_error.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/console_script.h"
#include "support/machine.h"

namespace {

const std::string kUp = Fn(scan::kUp), kDown = Fn(scan::kDown);
const std::string kLeft = Fn(scan::kLeft), kRight = Fn(scan::kRight);
const std::string kDel = Fn(scan::kDel), kShiftTab = Fn(scan::kShiftTab);
const std::string kPgUp = Fn(scan::kPgUp), kPgDn = Fn(scan::kPgDn);
const std::string kHome = Fn(scan::kHome), kEnd = Fn(scan::kEnd), kF1 = Fn(scan::kF1);
const std::string kEnterKey = "\r", kTabKey = "\t", kBs = "\b", kEscKey = "\x1b";
// Scripted after every case: editing must end exactly where the case says,
// leaving this key unread.
constexpr char kSentinel = 'Q';

class FieldEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestPresentation();
    ResetMachine();
    SetInsertState(false);
  }
  void TearDown() override { SetInsertState(false); }

  // Edits with the given keys and checks that the sentinel is still unread.
  void EditWith(const std::string& keys) {
    ScriptKeys(keys + kSentinel);
    editor_.EditFields();
    EXPECT_EQ(ReadKey(), kSentinel) << "editing ended at the wrong key";
  }

  FieldEditor editor_;
};

struct TextCase {
  const char* name;
  const char* mask;
  const char* initial;
  bool insert;
  std::string keys;
  const char* expected;
};

TEST_F(FieldEditorTest, TextFieldKeysAndMasks) {
  const std::vector<TextCase> cases = {
      {"overwrite", "xxxx", "abcd", false, "Z" + kEnterKey, "Zbcd"},
      {"insert pushes the last character out", "xxxx", "abcd", true, "Z" + kEnterKey, "Zabc"},
      {"! upper-cases up to the last position", "!!!", "", false, "abc", "ABC"},
      {"Del at the last position", "xxxx", "abcd", false,
       kRight + kRight + kRight + kDel + kEnterKey, "abc "},
      {"Del in the middle", "xxxx", "abcd", false, kRight + kDel + kEnterKey, "acd "},
      {"Backspace deletes left of the cursor", "xxxx", "abcd", false,
       kRight + kRight + kBs + kEnterKey, "acd "},
      {"Backspace at the first position deletes nothing", "xxxx", "abcd", false, kBs, "abcd"},
      {"Esc drops the change", "xxxx", "abcd", false, "Z" + kEscKey, "abcd"},
      {"PgUp keeps the change", "xxxx", "abcd", false, "Z" + kPgUp, "Zbcd"},
      {"PgDn keeps the change", "xxxx", "abcd", false, "Z" + kPgDn, "Zbcd"},
      {"9 refuses a letter", "9", "1", false, "a0", "0"},
      {"9 takes a minus", "99", "12", false, "-" + kEnterKey, "-2"},
      {"T takes only T or F", "T", " ", false, "yf", "F"},
      {"Y normalises T to Y", "Y", " ", false, "t", "Y"},
      {"other extended keys are ignored", "xxxx", "abcd", false,
       kHome + kEnd + kF1 + "Z" + kEnterKey, "Zbcd"},
      {"blank mask positions beyond the mask take anything", "!!", "abcd", false,
       kRight + kRight + "x" + kEnterKey, "ABxd"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target = c.initial;
    SetInsertState(c.insert);
    editor_.ClearFields();
    editor_.AddField(10, 5, target, c.mask, 'S');
    EditWith(c.keys);
    EXPECT_EQ(target, c.expected);
  }
}

struct NumberCase {
  const char* name;
  char type;
  const char* mask;
  long long initial;
  bool insert;
  std::string keys;
  long long expected;
};

// Registers a target of the type's width and returns its value after editing.
long long EditNumber(FieldEditor& editor, const NumberCase& c) {
  Word word = static_cast<Word>(c.initial);
  Integer integer = static_cast<Integer>(c.initial);
  LongInt long_int = static_cast<LongInt>(c.initial);
  Byte byte = static_cast<Byte>(c.initial);
  editor.ClearFields();
  switch (c.type) {
    case 'W':
      editor.AddField(10, 5, word, c.mask);
      break;
    case 'I':
      editor.AddField(10, 5, integer, c.mask);
      break;
    case 'L':
      editor.AddField(10, 5, long_int, c.mask);
      break;
    default:
      editor.AddField(10, 5, byte, c.mask, c.type);
      break;
  }
  ScriptKeys(c.keys + kSentinel);
  editor.EditFields();
  EXPECT_EQ(ReadKey(), kSentinel) << "editing ended at the wrong key";
  switch (c.type) {
    case 'W':
      return word;
    case 'I':
      return integer;
    case 'L':
      return long_int;
    default:
      return byte;
  }
}

TEST_F(FieldEditorTest, NumberAndFlagFieldsStoreTheFirstWord) {
  const std::vector<NumberCase> cases = {
      {"overwrite keeps the old digit after a blank", 'W', "9999", 2, false, "7" + kEnterKey, 7},
      {"insert pushes the old digit out", 'W', "9999", 2, true, "7" + kEnterKey, 7},
      {"two minus signs store 0", 'W', "9999", 2, false, "--" + kEnterKey, 0},
      {"a minus after a digit stores 0", 'W', "9999", 0, false, "1-" + kEnterKey, 0},
      {"a lone minus stores 0", 'W', "9999", 5, false, kDel + kDel + kDel + "-" + kEnterKey, 0},
      {"a letter is refused", 'W', "9999", 0, false, "a5" + kEnterKey, 5},
      {"an emptied field stores 0", 'W', "9999", 1234, false, kDel + kDel + kDel + kDel + kEnterKey,
       0},
      {"70000 is cut to 16 bits", 'W', "99999", 0, false, "70000", 4464},
      {"-1 in a word is 65535", 'W', "9999", 0, false, "-1" + kEnterKey, 65535},
      {"a letter mask becomes digits", 'W', "xx", 0, false, "a4" + kEnterKey, 40},
      {"signed 16-bit keeps -1", 'I', "999999", 0, false, "-1" + kEnterKey, -1},
      {"signed 16-bit wraps 40000", 'I', "99999", 0, false, "40000", -25536},
      {"32-bit takes its least value", 'L', "99999999999", 0, false, "-2147483648", INT32_MIN},
      {"outside 32 bits stores 0", 'L', "9999999999", 7, false, "3000000000", 0},
      {"a byte keeps the low 8 bits", 'Y', "999", 0, false, "300", 44},
      {"flag: T sets", 'B', "T", 0, false, "t", 1},
      {"flag: F clears", 'B', "T", 1, false, "f", 0},
      {"flag: a T mask refuses Y", 'B', "T", 0, false, "y" + kEnterKey, 0},
      {"flag: a Y mask takes Y", 'B', "Y", 0, false, "y", 1},
      {"flag: a Y mask takes N", 'B', "Y", 1, false, "n", 0},
      {"flag: a lower-case y mask becomes T", 'B', "y", 0, false, "y" + kEnterKey, 0},
      {"flag: any other mask becomes T", 'B', "x", 0, false, "t", 1},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetInsertState(c.insert);
    EXPECT_EQ(EditNumber(editor_, c), c.expected);
  }
}

struct MoveCase {
  const char* name;
  std::string keys;
  const char* first;
  const char* second;
  const char* third;
};

// Three fields of different lengths: 1, 12 and 4 positions.
TEST_F(FieldEditorTest, MovingBetweenFields) {
  const std::vector<MoveCase> cases = {
      {"Enter goes to the next field's start", kEnterKey + "Z" + kPgDn, "e", "Zghijklmnopq",
       "abcd"},
      {"Tab is Enter", kTabKey + "Z" + kPgDn, "e", "Zghijklmnopq", "abcd"},
      {"Shift-Tab goes to the previous field's start",
       kEnterKey + kEnterKey + kRight + kShiftTab + "Z" + kPgDn, "e", "Zghijklmnopq", "abcd"},
      {"Down keeps the position", kEnterKey + kRight + kRight + kDown + "Z" + kPgDn, "e",
       "fghijklmnopq", "abZd"},
      {"Up from position 5 lands on the only position",
       kEnterKey + kRight + kRight + kRight + kRight + kUp + "Z" + "Y" + kPgDn, "Z", "Yghijklmnopq",
       "abcd"},
      {"Left at the start goes to the previous field's end",
       kEnterKey + kEnterKey + kLeft + "Z" + kPgDn, "e", "fghijklmnopZ", "abcd"},
      {"Backspace at a field's start deletes nothing", kEnterKey + kEnterKey + kBs + kBs + kPgDn,
       "e", "fghijklmnoq ", "abcd"},
      {"Esc keeps the fields left earlier", "1" + std::string("2") + kEnterKey + "3" + kEscKey, "1",
       "2ghijklmnopq", "abcd"},
      {"Backspace at the first field's start ends editing", kBs, "e", "fghijklmnopq", "abcd"},
      {"Up in the first field ends editing", kUp, "e", "fghijklmnopq", "abcd"},
      {"Left at the first field's start ends editing", kLeft, "e", "fghijklmnopq", "abcd"},
      {"Right past the last field ends editing and stores",
       kEnterKey + kEnterKey + "Z" + kRight + kRight + kRight, "e", "fghijklmnopq", "Zbcd"},
      {"typing the last position of the last field ends editing",
       kEnterKey + kEnterKey + kRight + kRight + kRight + "Z", "e", "fghijklmnopq", "abcZ"},
      {"Enter on the last field ends editing", kEnterKey + kEnterKey + "Z" + kEnterKey, "e",
       "fghijklmnopq", "Zbcd"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string first = "e", second = "fghijklmnopq", third = "abcd";
    editor_.ClearFields();
    editor_.AddField(10, 5, first, "x", 'S');
    editor_.AddField(10, 6, second, std::string(12, 'x'), 'S');
    editor_.AddField(10, 7, third, "xxxx", 'S');
    EditWith(c.keys);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(third, c.third);
  }
}

TEST_F(FieldEditorTest, AFieldWithoutPositionsIsPassedOver) {
  std::string first = "ab", empty, last = "cd";
  editor_.AddField(10, 5, first, "xx");
  editor_.AddField(10, 6, empty, "");
  editor_.AddField(10, 7, last, "xx");
  EditWith(kEnterKey + "Z" + kPgDn);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(last, "Zd");
}

TEST_F(FieldEditorTest, RegisteringBlankFillsTextAndShapesMasks) {
  std::string call = "ABCDEF";
  std::string longer(51, 'a');
  Word word = 0;
  Byte flag = 0, yes_no = 0;
  editor_.AddField(32, 10, call, std::string(12, '!'), 's');
  editor_.AddField(25, 12, longer, std::string(49, '!'));
  editor_.AddField(25, 6, word, "x9!", 'w');
  editor_.AddField(25, 7, flag, "ab", 'b');
  editor_.AddField(25, 8, yes_no, "Yx", 'B');
  EXPECT_EQ(call, "ABCDEF      ");
  EXPECT_EQ(longer, std::string(51, 'a'));
  ASSERT_EQ(editor_.FieldCount(), 5);
  EXPECT_EQ(editor_.Field(1).FieldType, 'S');
  EXPECT_EQ(editor_.Field(2).Mask, std::string(49, '!') + "  ");
  EXPECT_EQ(editor_.Field(3).Mask, "999");
  EXPECT_EQ(editor_.Field(3).FieldType, 'W');
  EXPECT_EQ(editor_.Field(4).Mask, "T");
  EXPECT_EQ(editor_.Field(4).FieldType, 'B');
  EXPECT_EQ(editor_.Field(5).Mask, "Y");
}

TEST_F(FieldEditorTest, TheTwoHundredFiftySixthFieldIsIgnored) {
  std::vector<std::string> texts(kMaxFields + 1);
  for (std::string& text : texts) editor_.AddField(1, 1, text, "xx");
  EXPECT_EQ(editor_.FieldCount(), kMaxFields);
  EXPECT_EQ(texts[kMaxFields - 1], "  ");
  EXPECT_EQ(texts[kMaxFields], "") << "an ignored field must not touch its target";
}

TEST_F(FieldEditorTest, LoadFieldShowsValuesByType) {
  Word two = 2, thousand = 1000;
  Byte set = 7, clear = 0, yes = 1;
  std::string lower = "abc";
  editor_.AddField(10, 3, two, "9999");
  editor_.AddField(10, 4, thousand, "999");
  editor_.AddField(10, 5, set, "T", 'B');
  editor_.AddField(10, 6, clear, "T", 'B');
  editor_.AddField(10, 7, yes, "Y", 'B');
  editor_.AddField(10, 8, lower, "!!!!");
  CellChar(14, 8) = '#';
  for (int i = 1; i <= editor_.FieldCount(); ++i) editor_.LoadField(i);
  EXPECT_EQ(ScreenText(10, 3, 4), "   2");
  EXPECT_EQ(ScreenText(10, 4, 4), "1000") << "a longer number is shown in full";
  EXPECT_EQ(ScreenText(10, 5, 1), "T");
  EXPECT_EQ(ScreenText(10, 6, 1), "F");
  EXPECT_EQ(ScreenText(10, 7, 1), "Y");
  EXPECT_EQ(ScreenText(10, 8, 5), "ABC #");
  EXPECT_EQ(lower, "abc ") << "showing a field does not store it";
  for (int column = 10; column < 14; ++column) EXPECT_EQ(CellAttr(column, 3), 0x3E);
}

TEST_F(FieldEditorTest, WriteDirectGoesStraightIntoTheTextBuffer) {
  SetCursorPosition(2, 7);
  WriteDirect(79, 4, "ab", 15, 1);
  WriteDirect(5, 5, "", 15, 1);
  EXPECT_EQ(ScreenText(79, 4, 2), "ab");
  EXPECT_EQ(CellAttr(80, 4), 0x1F);
  EXPECT_EQ(CellAttr(5, 5), 0x07) << "an empty text writes nothing";
  EXPECT_EQ(CursorRow0(), 2);
  EXPECT_EQ(CursorColumn0(), 7);

  ColumnsPerRow = 40;
  WriteDirect(1, 2, "c", 14, 3);
  ColumnsPerRow = 80;
  EXPECT_EQ(CellChar(41, 1), 'c') << "rows are as long as the BIOS says";

  VideoMode = 7;
  WriteDirect(1, 1, "m", 7, 0);
  VideoMode = 3;
  EXPECT_EQ(MonoVideoMemory[0], 'm');
  EXPECT_NE(CellChar(1, 1), 'm');
}

TEST_F(FieldEditorTest, PlaceCursorIsZeroBased) {
  std::string text;
  editor_.AddField(32, 10, text, "xxxx");
  editor_.PlaceCursor(1, 3);
  EXPECT_EQ(CursorRow0(), 9);
  EXPECT_EQ(CursorColumn0(), 33);
}

TEST_F(FieldEditorTest, HintIsShownAndClearedByEditing) {
  TextAttr = 0x3E;
  EditHint();
  const std::string hint = "* ESC TO EXIT EDIT-MODE *";
  EXPECT_EQ(ScreenText(3, 23, static_cast<int>(hint.size())), hint);
  const std::vector<std::pair<int, std::uint8_t>> attributes = {
      {3, 0x1C}, {4, 0x1C}, {5, 0x9C}, {8, 0x9C}, {9, 0x1E}, {25, 0x1E}, {26, 0x1C}, {27, 0x1C}};
  for (const auto& [column, attribute] : attributes) {
    EXPECT_EQ(CellAttr(column, 23), attribute) << "column " << column;
  }
  EXPECT_EQ(TextAttr, 0x3E);

  std::string text = "ab";
  editor_.AddField(10, 5, text, "xx");
  CellChar(41, 23) = '#';
  ScriptKeys(kEscKey);
  editor_.EditFields();
  EXPECT_EQ(ScreenText(3, 23, 39), std::string(38, ' ') + "#");
  EXPECT_EQ(CellAttr(3, 23), 0x1E);
  EXPECT_EQ(CellAttr(40, 23), 0x1E);
  EXPECT_EQ(TextAttr, 0x3E) << "the background returns to cyan";
}

TEST_F(FieldEditorTest, EditingReleasesFieldsAndSuspendsTheBreakCheck) {
  std::string text = "ab";
  editor_.AddField(10, 5, text, "xx");
  CheckBreak = true;
  SignalBreak();
  ScriptKeys("Z" + kEnterKey);
  editor_.EditFields();  // a break honoured here would halt the test
  EXPECT_EQ(text, "Zb");
  EXPECT_TRUE(CheckBreak);
  EXPECT_EQ(editor_.FieldCount(), 0);
  EXPECT_THROW(editor_.LoadField(1), RunError);
  ResetKeyboard();
}

TEST_F(FieldEditorTest, CursorStaysBehindTheLastFieldEdited) {
  std::string first = "ab", second = "cdef";
  editor_.AddField(10, 5, first, "xx");
  editor_.AddField(20, 6, second, "xxxx");
  ScriptKeys(kEnterKey + kPgDn);
  editor_.EditFields();
  EXPECT_EQ(CursorRow0(), 5);
  EXPECT_EQ(CursorColumn0(), 23);
}

}  // namespace
