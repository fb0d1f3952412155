/*
 * Edits the caller's variables as masked fields on the text screen: AddField registers them,
 * EditFields shows them, follows the sysop's keys and writes changes back. One EditBuffer serves
 * whichever field is being loaded, drawn or edited, so a change must be stored before another
 * load. The key handlers steer by changing CurrentField and CursorPos, and EditField's loop ends
 * once CurrentField has moved. A CurrentField outside 1..RegisteredFields ends the page, after
 * which the fields are released and have to be registered again.
 */
#include "console/field_editor.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "console/console_colours.h"
#include "console/primitives.h"
#include "platform/ascii_case.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr std::size_t kMaxText = 255;
// Left and Backspace at the first position aim at the last position of the
// field entered next; EditField limits it to that field's length.
constexpr int kLastPosition = 255;

constexpr std::uint8_t kHintMarkAttr = MakeAttr(colour::kLightRed, colour::kBlue);  // 1Ch
constexpr std::uint8_t kHintEscAttr = kHintMarkAttr | kBlinkBit;                    // 9Ch
constexpr std::uint8_t kHintTextAttr = MakeAttr(colour::kYellow, colour::kBlue);    // 1Eh
constexpr std::uint8_t kConsoleAttr =
    MakeAttr(colour::kConsoleForeground, colour::kConsoleBackground);  // 3Eh
constexpr int kHintColumn = 3;
constexpr int kHintRow = 23;
// Wider than the 25 characters EditHint writes from the same column, so the whole hint is blanked.
constexpr int kHintWidth = 38;


// The class of a position: the mask character upper-cased. A text longer
// than its mask (a number with more digits than places) keeps the class of
// the mask's last position.
char ClassAt(const FieldDef& field, int position) {
  // Positions count from 1: with the mask "!!9", position 2 gives '!' and position 5, past the
  // end, gives '9'. An empty mask has no last character to fall back on, so it gives the blank
  // class, which accepts anything.
  if (field.Mask.empty()) return ' ';
  const std::size_t index = static_cast<std::size_t>(position - 1);
  return UpCase(index < field.Mask.size() ? field.Mask[index] : field.Mask.back());
}

// A minus passes at any position of a number; its place is judged only when FirstWordValue reads
// the buffer.
bool Accepts(char mask_class, char ch) {
  const char upper = UpCase(ch);
  switch (mask_class) {
    case '9':
      return (ch >= '0' && ch <= '9') || ch == '-';
    case 'T':
      return upper == 'T' || upper == 'F';
    case 'Y':
      return upper == 'Y' || upper == 'N' || upper == 'T' || upper == 'F';
    default:
      return true;
  }
}

// A character that does not fit becomes a blank instead of being removed, so the buffer keeps its
// length.
char Normalise(char mask_class, char ch) {
  const char upper = UpCase(ch);
  const bool yes = upper == 'Y' || upper == 'T';
  const bool no = upper == 'N' || upper == 'F';
  switch (mask_class) {
    case '!':
      return upper;
    case '9':
      return ((ch >= '0' && ch <= '9') || ch == '-') ? ch : ' ';
    case 'T':
      return yes ? 'T' : (no ? 'F' : ' ');
    case 'Y':
      return yes ? 'Y' : (no ? 'N' : ' ');
    default:
      return ch;
  }
}

// Decimal, right-aligned in `width` places, wider when the number needs it.
std::string RightAligned(long long value, std::size_t width) {
  // 42 in 5 places gets three blanks in front; 12345 in 3 places stays whole, and the field is
  // then longer than its mask.
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

// The first word of the buffer as a signed 32-bit number; anything else is 0.
LongInt FirstWordValue(std::string_view text) {
  // Blanks before the word are skipped, so "  12 34" gives 12. A minus counts only in front: "-7"
  // gives -7, while "1-2" and a lone "-" give 0.
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0;
  std::size_t end = text.find(' ', start);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view word = text.substr(start, end - start);
  const bool negative = word.front() == '-';
  const std::string_view digits = negative ? word.substr(1) : word;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  long long value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Digits too many for 64 bits fail here; 3000000000 fits there but not in 32 bits, and the range
  // test below turns it into 0.
  if (result.ec != std::errc()) return 0;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<LongInt>(value);
}

// Only the length of a number's mask counts; its characters give way to the digit class.
std::string NumberMask(std::string_view mask) {
  return std::string(mask.size(), '9');
}

// A flag has one position. A capital T or Y at the front of the mask chooses its letters; an empty
// mask or any other start gives T.
std::string FlagMask(std::string_view mask) {
  if (!mask.empty() && (mask.front() == 'T' || mask.front() == 'Y')) {
    return std::string(1, mask.front());
  }
  return "T";
}

std::string TargetText(const FieldDef& field) {
  const std::size_t width = field.Mask.size();
  struct Visitor {
    const FieldDef& field;
    std::size_t width;
    std::string operator()(std::string* text) const { return text->substr(0, kMaxText); }
    std::string operator()(Word* value) const { return RightAligned(*value, width); }
    std::string operator()(Integer* value) const { return RightAligned(*value, width); }
    std::string operator()(LongInt* value) const { return RightAligned(*value, width); }
    std::string operator()(Byte* value) const {
      // T or F whatever the mask: for a 'Y' mask NormaliseBuffer then makes them Y or N, so a flag
      // of 1 shows as Y.
      if (field.FieldType == 'B') return *value != 0 ? "T" : "F";
      return RightAligned(*value, width);
    }
  };
  return std::visit(Visitor{field, width}, field.Target);
}

// The hardware cursor stays behind the field last edited.
void ClearHintRow() {
  const int row0 = CursorRow0(), column0 = CursorColumn0();
  TextBackground(colour::kBlue);
  GotoXY(kHintColumn, kHintRow);
  Write(std::string(kHintWidth, ' '));
  TextBackground(colour::kConsoleBackground);
  SetCursorPosition(row0, column0);
}

}  // namespace

// Runs on each draw, so characters shifted by an insert or a delete are fitted to the class of
// their new position.
void FieldEditor::NormaliseBuffer(const FieldDef& field) {
  for (std::size_t i = 0; i < EditBuffer.size(); ++i) {
    EditBuffer[i] = Normalise(ClassAt(field, static_cast<int>(i) + 1), EditBuffer[i]);
  }
}

void FieldEditor::Register(int column, int row, FieldTarget target, std::string mask, char type) {
  // A full list leaves the new field out silently. Entries count from 1, so the count is raised
  // before it serves as the index.
  if (RegisteredFields >= kMaxFields) return;
  if (mask.size() > kMaxText) mask.resize(kMaxText);
  ++RegisteredFields;
  FieldDef& field = FieldList[RegisteredFields];
  field.Column = static_cast<Byte>(column);
  field.Row = static_cast<Byte>(row);
  field.Mask = std::move(mask);
  field.Target = target;
  field.FieldType = type;
}

// The target's kind picks the assignment. A blank number field stores 0; a flag stores 1 for Y or
// T and 0 for anything else, a blank included.
void FieldEditor::StoreBuffer(const FieldDef& field) {
  const LongInt number = FirstWordValue(EditBuffer);
  struct Visitor {
    const FieldDef& field;
    const std::string& buffer;
    LongInt number;
    void operator()(std::string* text) const { *text = buffer; }
    void operator()(Word* value) const { *value = static_cast<Word>(number); }
    void operator()(Integer* value) const { *value = static_cast<Integer>(number); }
    void operator()(LongInt* value) const { *value = number; }
    void operator()(Byte* value) const {
      if (field.FieldType != 'B') {
        *value = static_cast<Byte>(number);
        return;
      }
      const char first = buffer.empty() ? ' ' : UpCase(buffer.front());
      *value = (first == 'Y' || first == 'T') ? 1 : 0;
    }
  };
  std::visit(Visitor{field, EditBuffer, number}, field.Target);
}

// From the end of the last field CurrentField becomes RegisteredFields + 1, which ends the page.
void FieldEditor::MoveRight() {
  ++CursorPos;
  if (CursorPos > FieldLength) {
    CursorPos = 1;
    ++CurrentField;
  }
}

// From the first position of field 1 CurrentField becomes 0, so Left leaves the page there, with a
// change to the field still stored.
void FieldEditor::MoveLeft() {
  --CursorPos;
  if (CursorPos < 1) {
    CursorPos = kLastPosition;
    --CurrentField;
  }
}

// The blank added at the end keeps the length: "ABCD" at position 2 becomes "ACD ".
void FieldEditor::DeleteAtCursor() {
  Modified = true;
  const std::size_t at = static_cast<std::size_t>(CursorPos - 1);
  EditBuffer.erase(at, 1);
  EditBuffer.push_back(' ');
}

void FieldEditor::TypeCharacter(const FieldDef& field, char ch) {
  if (!Accepts(ClassAt(field, CursorPos), ch)) return;
  Modified = true;
  const std::size_t at = static_cast<std::size_t>(CursorPos - 1);
  // An insert pushes the last character out: X at position 2 of "ABCD" gives "AXBC". The length
  // must hold because EditField takes FieldLength only on entry.
  if (InsertState()) {
    EditBuffer.insert(at, 1, ch);
    EditBuffer.pop_back();
  } else {
    EditBuffer[at] = ch;
  }
  MoveRight();
}

void FieldEditor::ActOnExtendedKey(std::uint8_t scan) {
  switch (scan) {
    case scan::kShiftTab:
      --CurrentField;
      CursorPos = 1;
      break;
    // Down and Up keep CursorPos; EditField pulls it back if the new field is shorter.
    case scan::kDown:
      ++CurrentField;
      break;
    case scan::kUp:
      --CurrentField;
      break;
    case scan::kRight:
      MoveRight();
      break;
    case scan::kLeft:
      MoveLeft();
      break;
    case scan::kDel:
      DeleteAtCursor();
      break;
    // Ends the page as Esc does but leaves Modified alone, so the current field's change is still
    // stored.
    case scan::kPgUp:
    case scan::kPgDn:
      CurrentField = 0;
      break;
    default:
      break;
  }
}

void FieldEditor::ActOnKey(const FieldDef& field, std::uint8_t key) {
  switch (key) {
    case 0:
      ActOnExtendedKey(ReadKey());
      break;
    case kEnter:
    case kTab:
      ++CurrentField;
      CursorPos = 1;
      break;
    // At position 1 it only goes to the end of the previous field and erases nothing; elsewhere it
    // steps back first and deletes there.
    case kBackspace:
      --CursorPos;
      if (CursorPos < 1) {
        CursorPos = kLastPosition;
        --CurrentField;
      } else {
        DeleteAtCursor();
      }
      break;
    // Clearing Modified drops the change to the current field alone; fields left earlier are
    // already stored.
    case kEsc:
      CurrentField = 0;
      Modified = false;
      ClearHintRow();
      break;
    default:
      TypeCharacter(field, static_cast<char>(key));
      break;
  }
}

int FieldEditor::FieldCount() const {
  return RegisteredFields;
}

const FieldDef& FieldEditor::Field(int index) const {
  if (index < 1 || index > RegisteredFields) RaiseRangeError(std::source_location::current());
  return FieldList[index];
}

void FieldEditor::ClearFields() {
  for (int i = RegisteredFields; i >= 1; --i) FieldList[i] = FieldDef{};
  RegisteredFields = 0;
}

void FieldEditor::AddField(int column, int row, std::string& target, std::string_view mask, char) {
  // Tested before the resizing below, so a field that finds no room leaves its target untouched.
  if (RegisteredFields >= kMaxFields) return;
  std::string full_mask(mask.substr(0, kMaxText));
  if (target.size() < full_mask.size()) target.resize(full_mask.size(), ' ');
  // Positions beyond the given mask get the blank class: with "!!" and a target of 5 characters,
  // positions 3 to 5 accept anything.
  if (full_mask.size() < target.size()) full_mask.resize(std::min(target.size(), kMaxText), ' ');
  // The field keeps the target's address, so the variable must outlive the editing.
  Register(column, row, &target, std::move(full_mask), 'S');
}

void FieldEditor::AddField(int column, int row, Word& target, std::string_view mask, char) {
  Register(column, row, &target, NumberMask(mask), 'W');
}

void FieldEditor::AddField(int column, int row, Integer& target, std::string_view mask, char) {
  Register(column, row, &target, NumberMask(mask), 'I');
}

void FieldEditor::AddField(int column, int row, LongInt& target, std::string_view mask, char) {
  Register(column, row, &target, NumberMask(mask), 'L');
}

void FieldEditor::AddField(int column, int row, Byte& target, std::string_view mask, char type) {
  if (UpCase(type) == 'B') {
    Register(column, row, &target, FlagMask(mask), 'B');
    return;
  }
  // 'Y' here is the field type of an 8-bit number, unrelated to the mask class 'Y' of a flag.
  Register(column, row, &target, NumberMask(mask), 'Y');
}

void FieldEditor::LoadField(int index) {
  EditBuffer = TargetText(Field(index));
  DrawField(index);
}

void FieldEditor::DrawField(int index) {
  const FieldDef& field = Field(index);
  NormaliseBuffer(field);
  WriteDirect(field.Column, field.Row, EditBuffer, kFieldForeground, kFieldBackground);
}

void WriteDirect(int column, int row, std::string_view text, int foreground, int background) {
  std::uint8_t* buffer = ActiveVideoBuffer();
  // Yellow on cyan is 14 + 16 * 3 = 62, or 3Eh. With 80 columns per row, row 2 column 3 is cell
  // 82: its character goes to byte 164 and its attribute to byte 165.
  const auto attribute = static_cast<std::uint8_t>(foreground + 16 * background);
  const long row_start = static_cast<long>(row - 1) * ColumnsPerRow;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long cell = row_start + column - 1 + static_cast<long>(i);
    if (cell < 0 || cell >= kScreenRows * kScreenColumns) continue;
    buffer[cell * 2] = static_cast<std::uint8_t>(text[i]);
    buffer[cell * 2 + 1] = attribute;
  }
}

void FieldEditor::PlaceCursor(int index, int position) const {
  const FieldDef& field = Field(index);
  SetCursorPosition(field.Row - 1, field.Column - 1 + position - 1);
}

// `show` comes before the hint so that drawing the page cannot cover it.
void FieldEditor::EditPage(const std::function<void()>& show) {
  CursorOn();
  show();
  EditHint();
  EditFields();
}

void EditHint() {
  GotoXY(kHintColumn, kHintRow);
  TextAttr = kHintMarkAttr;
  Write("* ");
  TextAttr = kHintEscAttr;
  Write("ESC ");
  TextAttr = kHintTextAttr;
  Write("TO EXIT EDIT-MODE");
  TextAttr = kHintMarkAttr;
  Write(" *");
  TextAttr = kConsoleAttr;
}

void FieldEditor::EditFields() {
  const bool break_check = CheckBreak;
  CheckBreak = false;
  for (int i = 1; i <= RegisteredFields; ++i) LoadField(i);
  CurrentField = 1;
  CursorPos = 1;
  while (CurrentField >= 1 && CurrentField <= RegisteredFields) EditField();
  ClearHintRow();
  ClearFields();
  CheckBreak = break_check;
}

void FieldEditor::EditField() {
  Modified = false;
  // Kept apart because the key handlers change CurrentField while the store and redraw below still
  // mean this field.
  const int f = CurrentField;
  const FieldDef& field = Field(f);
  LoadField(f);
  FieldLength = static_cast<int>(EditBuffer.size());
  // kLastPosition is resolved here: 255 in a field of 8 becomes 8.
  if (CursorPos > FieldLength) CursorPos = FieldLength;
  if (CursorPos < 1) CursorPos = 1;
  // A field without positions cannot be entered: pass over it.
  if (FieldLength == 0) {
    ++CurrentField;
    return;
  }
  while (CurrentField == f && CursorPos >= 1 && CursorPos <= FieldLength) {
    DrawField(f);
    PlaceCursor(f, CursorPos);
    ActOnKey(field, ReadKey());
  }
  if (Modified) {
    NormaliseBuffer(field);
    StoreBuffer(field);
  }
  // Shows what was stored or, after Esc, the old value. A 0 in three places overtyped with 7 at
  // the front reads "7 0", stores 7 and comes back as "  7".
  LoadField(f);
  PlaceCursor(f, FieldLength + 1);
}
