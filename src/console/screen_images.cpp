/*
 * Describes four full-screen forms as painting functions and turns them into compressed byte
 * images while the program is being compiled. Each painter starts with PaintFrame, which fills the
 * background, and then lays titles, fields and a key bar over it, so the order of calls decides
 * which cells survive. At run time ExpandScreen decodes an image into video memory, using Renderer
 * to hold the attribute and the writing position. ShowMainScreen does this for the main screen;
 * the other images are exposed as spans.
 */
#include "console/screen_images.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console_colours.h"
#include "console/image_builder.h"
#include "platform/screen/text_screen.h"

namespace {

using image::Canvas;

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kSingleLine = 0xC4;
constexpr std::uint8_t kDoubleBar = 0xBA;
constexpr std::uint8_t kUpperHalfBlock = 0xDF;

constexpr int kFirstInteriorRow = 3;
constexpr int kLastInteriorRow = 23;
constexpr int kKeyBarRow = 25;

constexpr std::string_view kTagline = "Packet Radio \x1D Fidonet Gateway";
constexpr std::string_view kVersionTag = "Tarnbridge V1.0\xE1";

// The product name in upper-half blocks: '#' is lit.
constexpr int kNameColumn = 14;
constexpr int kNameRow = 8;
constexpr std::array<std::string_view, 9> kProductName = {
    "#####................#.........#....#..........",
    "..#..................#..............#..........",
    "..#...###..#.##.###..###..#.##.#..###..###..##.",
    "..#......#.##...#..#.#..#.##...#.#..#.#..#.#..#",
    "..#....###.#....#..#.#..#.#....#.#..#.#..#.####",
    "..#...#..#.#....#..#.#..#.#....#.#..#.#..#.#...",
    "..#....###.#....#..#.###..#....#..###..###..###",
    ".........................................#.....",
    "......................................###......",
};

// Has to run before anything else is painted, since it blanks the whole interior and the key bar
// row. The two attributes let a form choose its own interior colour and the colour of the rule on
// row 4.
constexpr void PaintFrame(Canvas& canvas, std::uint8_t interior, std::uint8_t rule) {
  canvas.Fill(1, 1, 80, kBlank, attr::kTopBar);
  canvas.Set(1, 2, 0xD6, attr::kFrame);
  canvas.Fill(2, 2, 78, kSingleLine, attr::kFrame);
  canvas.Set(80, 2, 0xB7, attr::kFrame);
  for (int row = kFirstInteriorRow; row <= kLastInteriorRow; ++row) {
    canvas.Set(1, row, kDoubleBar, attr::kFrame);
    canvas.Fill(2, row, 78, kBlank, interior);
    canvas.Set(80, row, kDoubleBar, attr::kFrame);
  }
  // Comes after the interior loop, which would otherwise blank the rule and the version tag again.
  canvas.Fill(9, 4, 62, kSingleLine, rule);
  // Right-aligned to end at column 78: the tag has 16 characters, so it starts at 78 - 16 + 1 =
  // 63.
  canvas.Put(78 - static_cast<int>(kVersionTag.size()) + 1, 23, kVersionTag, attr::kFrame);
  canvas.Set(1, 24, 0xD3, attr::kFrame);
  canvas.Fill(2, 24, 78, kSingleLine, attr::kFrame);
  canvas.Set(80, 24, 0xBD, attr::kFrame);
  // Colours the cells that no slot covers, such as those to the right of the last label.
  canvas.Fill(1, kKeyBarRow, 80, kBlank, attr::kKeyBarRest);
}

// One key bar slot: the digit, then the label cells, then (except for the
// last slot) a closing blank on black. A label is drawn in one attribute for
// its letters and one for its blanks; the first letter may differ.
struct Slot {
  int column;
  char digit;
  std::string_view label;
  std::uint8_t initial;
  std::uint8_t letters;
  std::uint8_t blanks;
  std::uint8_t gap;  // 0: the last slot, no closing blank
};

// Returns the column after the last cell painted. For column 1 and the ten characters of "
// UserList " the label takes 2 to 11, the gap 12, and the result is 13, where the next slot
// begins.
constexpr int PaintSlot(Canvas& canvas, const Slot& slot) {
  canvas.Set(slot.column, kKeyBarRow, static_cast<std::uint8_t>(slot.digit), attr::kKeyDigit);
  int column = slot.column + 1;
  // Leading blanks do not use up the initial: in "   GO!   " at column 61 it is the G at column 65
  // that gets the initial's attribute.
  bool first_letter = true;
  for (char ch : slot.label) {
    std::uint8_t cell_attr = slot.blanks;
    if (ch != ' ') {
      cell_attr = first_letter ? slot.initial : slot.letters;
      first_letter = false;
    }
    canvas.Set(column++, kKeyBarRow, static_cast<std::uint8_t>(ch), cell_attr);
  }
  // Zero serves as the mark for no gap, so it cannot be used as a gap attribute.
  if (slot.gap != 0) canvas.Set(column++, kKeyBarRow, kBlank, slot.gap);
  return column;
}

constexpr Slot Plain(int column, char digit, std::string_view label, std::uint8_t gap) {
  return Slot{column, digit, label, attr::kKeyInitial, attr::kKeyLabel, attr::kKeyBlank, gap};
}
// Initial and letters share one attribute, so no letter stands out as it does in Plain.
constexpr Slot Reserved(int column, char digit, std::string_view label, std::uint8_t gap) {
  return Slot{column, digit, label, attr::kKeyReserved, attr::kKeyReserved, attr::kKeyBlank, gap};
}
// The column varies because the user and area bars begin with a blank cell. A 9-character label at
// column 2 and a 10-character label at column 1 both put the gap at column 12, so SaveKey can stay
// at 13.
constexpr Slot EditKey(int column, std::string_view label) {
  return Slot{
      column,       '1', label, attr::kEditKeyLabel, attr::kEditKeyLabel, attr::kEditKeyBlank,
      attr::kKeyGap};
}
constexpr Slot SaveKey() {
  return Slot{13,
              '2',
              " SAVE CFG ",
              attr::kSaveKeyLabel,
              attr::kSaveKeyLabel,
              attr::kEditKeyBlank,
              attr::kKeyGapAfterSave};
}
// Ends at column 77 without a gap; the cells after it keep the colour PaintFrame gave them.
constexpr Slot BackKey() {
  return Plain(72, '7', " Back", 0);
}

// Slots are 12 columns apart up to the sixth. That one has a label of only 9 characters, so its
// gap is at 71 and the seventh slot starts at 72. A label of another length would leave a hole or
// be overwritten by the next slot.
constexpr void PaintMainKeyBar(Canvas& canvas) {
  PaintSlot(canvas, Plain(1, '1', " UserList ", attr::kKeyGap));
  PaintSlot(canvas, Plain(13, '2', " AreaList ", attr::kKeyGap));
  PaintSlot(canvas, Plain(25, '3', " Config   ", attr::kKeyGap));
  PaintSlot(canvas, Plain(37, '4', " Info     ", attr::kKeyGap));
  PaintSlot(canvas, Plain(49, '5', " ShowLOG  ", attr::kKeyGap));
  PaintSlot(canvas, Plain(61, '6', "   GO!   ", attr::kKeyGap));
  PaintSlot(canvas, Plain(72, '7', " Exit", 0));
}

constexpr void PaintUserKeyBar(Canvas& canvas) {
  canvas.Set(1, kKeyBarRow, kBlank, attr::kKeyBarLead);
  PaintSlot(canvas, EditKey(2, "  EDIT   "));
  PaintSlot(canvas, SaveKey());
  PaintSlot(canvas, Plain(25, '3', " Prev User", attr::kKeyGap));
  PaintSlot(canvas, Plain(37, '4', " Next User", attr::kKeyGap));
  // The fifth slot is put together by hand because its label changes attribute part of the way,
  // which a Slot cannot express: the digit at 49, MANUAL at 50 to 55, the pointer at 56, Usr at 57
  // to 59 and the gap at 60.
  canvas.Set(49, kKeyBarRow, '5', attr::kKeyDigit);
  canvas.Put(50, kKeyBarRow, "MANUAL", attr::kKeyManual);
  canvas.Set(56, kKeyBarRow, 0x10, attr::kKeyInitial);
  canvas.Put(57, kKeyBarRow, "Usr", attr::kKeyLabel);
  canvas.Set(60, kKeyBarRow, kBlank, attr::kKeyGap);
  PaintSlot(canvas, Reserved(61, '6', " Reserved", attr::kKeyGapAfterReserved));
  PaintSlot(canvas, BackKey());
}

constexpr void PaintAreaKeyBar(Canvas& canvas) {
  canvas.Set(1, kKeyBarRow, kBlank, attr::kKeyBarLead);
  PaintSlot(canvas, EditKey(2, "  EDIT   "));
  PaintSlot(canvas, SaveKey());
  PaintSlot(canvas, Plain(25, '3', " Prev Scr ", attr::kKeyGap));
  PaintSlot(canvas, Plain(37, '4', " Next Scr ", attr::kKeyGap));
  PaintSlot(canvas, Reserved(49, '5', " Reserved ", attr::kKeyGapAfterReserved));
  PaintSlot(canvas, Reserved(61, '6', " Reserved", attr::kKeyGapAfterReserved));
  PaintSlot(canvas, BackKey());
}

constexpr void PaintSettingsKeyBar(Canvas& canvas) {
  PaintSlot(canvas, EditKey(1, "  EDIT    "));
  PaintSlot(canvas, SaveKey());
  PaintSlot(canvas, Reserved(25, '3', " Reserved ", attr::kKeyGapAfterReserved));
  PaintSlot(canvas, Reserved(37, '4', " Reserved ", attr::kKeyGapAfterReserved));
  PaintSlot(canvas, Reserved(49, '5', " Reserved ", attr::kKeyGapAfterReserved));
  PaintSlot(canvas, Reserved(61, '6', " Reserved", attr::kKeyGapAfterReserved));
  PaintSlot(canvas, BackKey());
}

// Only lit pixels are set, so the dots leave the frame's blanks in place.
constexpr void PaintProductName(Canvas& canvas) {
  for (int line = 0; line < static_cast<int>(kProductName.size()); ++line) {
    const std::string_view pixels = kProductName[line];
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
      if (pixels[i] == '#') {
        canvas.Set(kNameColumn + i, kNameRow + line, kUpperHalfBlock, attr::kProductName);
      }
    }
  }
}

constexpr Canvas PaintMainScreen() {
  Canvas canvas;
  PaintFrame(canvas, attr::kFrame, attr::kFrame);
  canvas.Put(23, 3, kTagline, attr::kTagline);
  PaintProductName(canvas);
  PaintMainKeyBar(canvas);
  return canvas;
}

// A labelled line of the user form: the letter at column 3, the label at 6,
// its colon at 29 and the value cells on cyan.
constexpr void UserField(Canvas& canvas, int row, char letter, std::string_view label,
                         int first_cyan, int last_cyan) {
  // A zero letter leaves column 3 blank, as on the Record line.
  if (letter != 0) canvas.Set(3, row, static_cast<std::uint8_t>(letter), attr::kLabelLetter);
  canvas.Put(6, row, label, attr::kLabel);
  canvas.Set(29, row, ':', attr::kLabel);
  // Both ends are inclusive: 32 to 37 gives 6 cells.
  canvas.Fill(first_cyan, row, last_cyan - first_cyan + 1, kBlank, attr::kValueField);
}

constexpr Canvas PaintUserScreen() {
  Canvas canvas;
  PaintFrame(canvas, attr::kFrame, attr::kEditorRule);
  canvas.Put(23, 3, kTagline, attr::kTagline);
  UserField(canvas, 7, 0, "Record", 32, 37);
  UserField(canvas, 10, 'A', "UserCall", 32, 37);
  UserField(canvas, 11, 'B', "UserRealname", 32, 69);
  UserField(canvas, 12, 'C', "HomeBBS", 32, 37);
  UserField(canvas, 14, 'D', "Personal mail \x10 Packet", 32, 32);
  canvas.Put(36, 14, "(1 for most users", attr::kLabel);
  // The hint is painted in pieces so that its digits can take the letter colour. The pieces join
  // up: "=yes," fills columns 62 to 66, the 0 follows at 67 and "=no )" at 68.
  canvas.Set(61, 14, '1', attr::kLabelLetter);
  canvas.Put(62, 14, "=yes,", attr::kLabel);
  canvas.Set(67, 14, '0', attr::kLabelLetter);
  canvas.Put(68, 14, "=no )", attr::kLabel);
  canvas.Put(36, 15, "(0 for people who read packetmail via Fido)", attr::kLabel);
  UserField(canvas, 18, 'E', "Phone number", 32, 44);
  UserField(canvas, 19, 'F', "Address", 32, 69);
  PaintUserKeyBar(canvas);
  return canvas;
}

// The second word is fixed at column 36, so the first can have at most six letters if a blank is
// to remain between them.
constexpr void PaintEditorTitle(Canvas& canvas, std::string_view first_word) {
  canvas.Put(29, 3, first_word, attr::kScreenTitle);
  canvas.Put(36, 3, "Settings", attr::kScreenTitle);
}

// A labelled line of the area and settings forms: letter, label, colon and
// value cells at the given columns.
struct FormLine {
  int letter_column;
  int label_column;
  int colon_column;
  int first_value;
  int last_value;
  std::uint8_t value_attr;
};

// Unlike UserField, it sets the letter cell unconditionally, so callers have to pass a real
// letter. The value cells are blanked last, and text meant to stand inside the field must be put
// there afterwards.
constexpr void FormField(Canvas& canvas, const FormLine& form, int row, char letter,
                         std::string_view label) {
  canvas.Set(form.letter_column, row, static_cast<std::uint8_t>(letter), attr::kLabelLetter);
  canvas.Put(form.label_column, row, label, attr::kLabel);
  canvas.Set(form.colon_column, row, ':', attr::kLabel);
  canvas.Fill(form.first_value, row, form.last_value - form.first_value + 1, kBlank,
              form.value_attr);
}

constexpr Canvas PaintAreaScreen() {
  Canvas canvas;
  PaintFrame(canvas, attr::kEditorInterior, attr::kEditorRule);
  PaintEditorTitle(canvas, "Area");
  constexpr FormLine kLeft{3, 5, 18, 20, 39, attr::kValueField};
  constexpr FormLine kRight{42, 44, 57, 59, 78, attr::kValueField};
  // Rows 6 to 9 carry two fields each: A to D on the left and E to H on the right.
  for (int i = 0; i < 4; ++i) {
    FormField(canvas, kLeft, 6 + i, static_cast<char>('A' + i), "F > P");
    FormField(canvas, kRight, 6 + i, static_cast<char>('E' + i), "F > P");
  }
  canvas.Fill(4, 10, 75, kSingleLine, attr::kEditorRule);
  constexpr FormLine kName{3, 5, 23, 25, 36, attr::kDarkValueField};
  constexpr FormLine kWide{3, 5, 23, 25, 78, attr::kDarkValueField};
  // Three letters for each of the three blocks below; changing the number of blocks means changing
  // this string too.
  constexpr std::string_view kLetters = "IJKLMNOPQ";
  for (int block = 0; block < 3; ++block) {
    // Blocks are three lines high and start four rows apart, which leaves an empty row between
    // them. Block 1 starts on row 15 with the letters L, M and N, and block 2 ends on row 21 with
    // Q.
    const int row = 11 + block * 4;
    FormField(canvas, kName, row, kLetters[block * 3], "Areaname P > F");
    FormField(canvas, kWide, row + 1, kLetters[block * 3 + 1], "Xword  @ Blabla");
    FormField(canvas, kWide, row + 2, kLetters[block * 3 + 2], "Blabla @ Yword");
  }
  PaintAreaKeyBar(canvas);
  return canvas;
}

// The gateway addresses of rows 12 and 13: zone:net/node.point cells, net
// and node of four digits like the gateway's own address.
constexpr void PaintGatewayAddress(Canvas& canvas, int row) {
  // The zone has a single cell at 57, the net 59 to 62, the node 64 to 67 and the point 69 to 72.
  canvas.Set(57, row, kBlank, attr::kDarkValueField);
  canvas.Set(58, row, ':', attr::kNote);
  canvas.Fill(59, row, 4, kBlank, attr::kAddressField);
  canvas.Set(63, row, '/', attr::kNote);
  canvas.Fill(64, row, 4, kBlank, attr::kAddressField);
  canvas.Set(68, row, '.', attr::kNote);
  canvas.Fill(69, row, 4, kBlank, attr::kAddressField);
}

// Fills rows 6 to 13 from column 30 on, beside the address fields, which end at column 28.
// Widening those fields would run into this block.
constexpr void PaintGatewayChoice(Canvas& canvas) {
  canvas.Set(30, 6, 'R', attr::kLabelLetter);
  canvas.Put(32, 6, "FidoNet \x1D InterNet (UUCP) Gateway :", attr::kLabel);
  canvas.Set(68, 6, kBlank, attr::kValueField);
  canvas.Put(32, 7, "0 : Disabled", attr::kLabel);
  canvas.Put(32, 8, "1 : Use ElCom    Fido<>Internet Gate", attr::kLabel);
  canvas.Put(32, 9, "2 : Use Reserved Fido<>Internet Gate", attr::kLabel);
  canvas.Put(32, 10, "3 : Use both gateways", attr::kLabel);
  // The headings stand over the cells of PaintGatewayAddress: Zone ends at 57, Net starts at 59,
  // Node at 64 and Point at 69. Move them together with those cells.
  canvas.Put(54, 11, "Zone Net  Node Point", attr::kNote);
  canvas.Set(30, 12, 'S', attr::kLabelLetter);
  canvas.Put(32, 12, "Settings:", attr::kLabel);
  canvas.Put(49, 12, "ElCom:", attr::kNote);
  PaintGatewayAddress(canvas, 12);
  canvas.Put(49, 13, "Resvd:", attr::kNote);
  PaintGatewayAddress(canvas, 13);
}

// All settings lines share their left columns; only the end of the value field and its colour
// differ.
constexpr FormLine Settings(int last_value, std::uint8_t value_attr) {
  return FormLine{3, 5, 23, 25, last_value, value_attr};
}

constexpr Canvas PaintSettingsScreen() {
  Canvas canvas;
  PaintFrame(canvas, attr::kEditorInterior, attr::kEditorRule);
  PaintEditorTitle(canvas, "Main");
  constexpr std::array<std::string_view, 8> kAddressLabels = {"OrigZone",  "OrigNet",  "OrigNode",
                                                              "OrigPoint", "DestZone", "DestNet",
                                                              "DestNode",  "DestPoint"};
  // Index i gives both row and letter, so the labels must stay in this order: OrigZone is A on row
  // 6 and DestPoint is H on row 13.
  for (int i = 0; i < 8; ++i) {
    FormField(canvas, Settings(28, attr::kDarkValueField), 6 + i, static_cast<char>('A' + i),
              kAddressLabels[i]);
  }
  PaintGatewayChoice(canvas);
  const FormLine dark_short = Settings(43, attr::kDarkValueField);
  const FormLine dark_dir = Settings(56, attr::kDarkValueField);
  const FormLine cyan_dir = Settings(56, attr::kValueField);
  FormField(canvas, Settings(30, attr::kDarkValueField), 14, 'I', "PacketCall FileBBS");
  // The label is left empty because it mixes two attributes: the blinking pointer at column 9 and
  // the plain text from column 11 are added separately.
  FormField(canvas, dark_short, 15, 'J', "");
  canvas.Set(9, 15, 0x18, attr::kBlinkingPointer);
  canvas.Put(11, 15, "+ H-Route", attr::kLabel);
  FormField(canvas, dark_short, 16, 'K', "Location of BBS");
  FormField(canvas, dark_dir, 17, 'L', ".PKT GetDIR");
  FormField(canvas, cyan_dir, 18, 'M', ".PKT PutDIR");
  FormField(canvas, cyan_dir, 19, 'N', "MAIL.IN-DIR");
  FormField(canvas, cyan_dir, 20, 'O', "FBB-ExportfileDIR");
  // Painted without FormField, since its value starts at column 13 instead of 25 to make room for
  // 66 cells, up to column 78.
  canvas.Set(3, 21, 'P', attr::kLabelLetter);
  canvas.Put(5, 21, "Origin:", attr::kLabel);
  canvas.Fill(13, 21, 66, kBlank, attr::kDarkValueField);
  FormField(canvas, Settings(31, attr::kValueField), 22, 'Q', "Fidomail to");
  canvas.Set(18, 22, 'x', attr::kLabelLetter);
  canvas.Set(19, 22, '@', attr::kLabel);
  canvas.Set(20, 22, 'y', attr::kLabelLetter);
  // Goes into the first value cell, so it must follow the FormField call that blanks columns 25 to
  // 31.
  canvas.Set(25, 22, '@', attr::kValueField);
  PaintSettingsKeyBar(canvas);
  return canvas;
}

// These are constant expressions, so the painters and what they call must stay constexpr. The
// running program carries just the finished bytes.
constexpr auto kMainScreenBytes = image::CrunchedImage<&PaintMainScreen>();
constexpr auto kUserScreenBytes = image::CrunchedImage<&PaintUserScreen>();
constexpr auto kAreaScreenBytes = image::CrunchedImage<&PaintAreaScreen>();
constexpr auto kSettingsScreenBytes = image::CrunchedImage<&PaintSettingsScreen>();

constexpr std::size_t kVideoBytes = sizeof(VideoMemory);

// The renderer's state: the attribute, where the current row began and the
// next cell. Writes stop at the end of the buffer.
struct Renderer {
  // row_start and position are byte offsets into video memory, so one cell is a step of two.
  std::uint8_t attribute = 0x00;
  std::size_t row_start;
  std::size_t position;

  bool Write(std::uint8_t ch) {
    // Both bytes of the cell must fit. At the end of the buffer the write is refused, and the
    // false result makes ExpandScreen stop.
    if (position + 1 >= kVideoBytes) return false;
    VideoMemory[position] = ch;
    VideoMemory[position + 1] = attribute;
    position += 2;
    return true;
  }
  bool WriteRun(int count, std::uint8_t ch) {
    for (int i = 0; i < count; ++i) {
      if (!Write(ch)) return false;
    }
    return true;
  }
};

}  // namespace

// constinit guarantees that the spans are set up before any dynamic initialisation runs. They
// refer to the arrays above and own nothing.
constinit const std::span<const std::uint8_t> MainScreen{kMainScreenBytes};
constinit const std::span<const std::uint8_t> UserScreen{kUserScreenBytes};
constinit const std::span<const std::uint8_t> AreaScreen{kAreaScreenBytes};
constinit const std::span<const std::uint8_t> SettingsScreen{kSettingsScreenBytes};

// Reads one code at a time and tests by range, so the comparisons rely on foreground, background
// and new-line codes following each other in rising order. A code that matches no branch is
// skipped. Destination is a byte offset, which lets an image start elsewhere than the top left
// corner.
void ExpandScreen(const std::uint8_t* image, std::uint16_t length, std::size_t destination) {
  Renderer out{.attribute = 0x00, .row_start = destination, .position = destination};
  std::size_t next = 0;
  while (next < length) {
    const std::uint8_t code = image[next++];
    if (code >= image::kFirstPlainChar) {
      if (!out.Write(code)) return;
    } else if (code <= image::kLastForegroundCode) {
      // Keeps the background and blink bits and replaces only the low four.
      out.attribute = static_cast<std::uint8_t>((out.attribute & 0xF0) | code);
    } else if (code < image::kNewLineCode) {
      const int background = code - image::kFirstBackgroundCode;
      // Keeps the foreground and the blink bit: background 3 turns attribute 0x1F into 0x3F.
      out.attribute = static_cast<std::uint8_t>((out.attribute & 0x8F) | (background << 4));
    } else if (code == image::kNewLineCode) {
      // Counts from the start of the row and not from the writing position, so a row may end early
      // and an image placed further right keeps its left edge. Cells not written keep their old
      // content.
      out.row_start += kRowBytes;
      out.position = out.row_start;
    } else if (code == image::kBlankRunCode) {
      // A run code at the very end has no count byte, and stopping here avoids reading past the
      // image.
      if (next + 1 > length) return;
      // The stored count is one less than the run's length: 0 writes one blank and 255 writes 256.
      if (!out.WriteRun(image[next++] + 1, ' ')) return;
    } else if (code == image::kCharRunCode) {
      // This code needs two more bytes, the count and then the character.
      if (next + 2 > length) return;
      const int count = image[next] + 1;
      const std::uint8_t ch = image[next + 1];
      next += 2;
      if (!out.WriteRun(count, ch)) return;
    } else if (code == image::kBlinkCode) {
      // Toggles, so a second blink code ends the blinking that the first began.
      out.attribute ^= kBlinkBit;
    }
  }
}

// Offset 0 is the top left corner. The length is passed in 16 bits, so the image must stay below
// 65536 bytes.
void ShowMainScreen() {
  ExpandScreen(MainScreen.data(), static_cast<std::uint16_t>(MainScreen.size()), 0);
}
