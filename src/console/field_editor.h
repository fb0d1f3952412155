// The form editor: masked input fields on the text screen. An editor draws
// its screen image, registers fields with AddField, shows them with LoadField
// and lets the sysop edit them with EditFields, which releases them at the
// end. Each editor owns its FieldEditor. Fields are written straight into
// the text buffer; the console window and cursor are left alone except for
// the hint row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "console/console_colours.h"
#include "platform/types.h"

constexpr int kMaxFields = 255;
// FieldColours: yellow on cyan, attribute 3Eh.
constexpr int kFieldForeground = colour::kYellow;
constexpr int kFieldBackground = colour::kCyan;

// The variable a field edits; its kind gives the stored width.
using FieldTarget = std::variant<std::string*, Word*, Integer*, LongInt*, Byte*>;

struct FieldDef {
  Byte Column = 0;  // 1-based, absolute
  Byte Row = 0;     // 1-based, absolute
  std::string Mask;
  FieldTarget Target;
  char FieldType = 'S';  // S, W, I, L, Y or B
};

void WriteDirect(int column, int row, std::string_view text, int foreground, int background);
// The hint row's "* ESC TO EXIT EDIT-MODE *".
void EditHint();

// One editor's fields and the editing state they share.
class FieldEditor {
 public:
  void ClearFields();
  // Registers a field. The target's kind gives the type: S text with a
  // capacity, W unsigned 16-bit, I signed 16-bit, L signed 32-bit; a Byte is
  // a flag with type B (either case) and an unsigned 8-bit number otherwise
  // (Y). An S target is blank-filled to the mask's length at once.
  void AddField(int column, int row, std::string& target, std::string_view mask, char type = 'S');
  void AddField(int column, int row, Word& target, std::string_view mask, char type = 'W');
  void AddField(int column, int row, Integer& target, std::string_view mask, char type = 'I');
  void AddField(int column, int row, LongInt& target, std::string_view mask, char type = 'L');
  void AddField(int column, int row, Byte& target, std::string_view mask, char type);
  // The registered field `index` (1..FieldCount; anything else is a range
  // error).
  const FieldDef& Field(int index) const;
  int FieldCount() const;
  void LoadField(int index);
  void DrawField(int index);
  void PlaceCursor(int index, int position) const;
  void EditFields();
  void EditField();
  // F1 in an editor: the page drawn anew by `show` (which registers the
  // fields again), the hint, and its fields edited.
  void EditPage(const std::function<void()>& show);

 private:
  void Register(int column, int row, FieldTarget target, std::string mask, char type);
  void NormaliseBuffer(const FieldDef& field);
  void StoreBuffer(const FieldDef& field);
  void MoveRight();
  void MoveLeft();
  void DeleteAtCursor();
  void TypeCharacter(const FieldDef& field, char ch);
  void ActOnExtendedKey(std::uint8_t scan);
  void ActOnKey(const FieldDef& field, std::uint8_t key);

  Table<FieldDef, kMaxFields> FieldList;
  int RegisteredFields = 0;
  int CurrentField = 0;  // 0 or FieldCount + 1 ends editing
  int CursorPos = 0;     // 1-based position in the field
  int FieldLength = 0;   // length of EditBuffer when the field was entered
  std::string EditBuffer;
  bool Modified = false;
};
