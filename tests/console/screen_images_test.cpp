/*
 * Checks four packed text-screen images and the routine that unpacks them into the 80 by 25 screen
 * buffer. One test counts cells straight from the packed bytes; the others unpack an image and
 * compare cells with expected spans. The buffer is shared and keeps what was drawn before, so each
 * unpacking test starts from a reset or marked one. Columns and rows count from 1, and an
 * attribute is the PC text-mode byte: foreground in the low four bits, then three bits of
 * background, blink on top.
 */
#include "console/screen_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/text_screen.h"

namespace {

// A run of cells on one row: the text and the attribute of every cell.
struct Span {
  // ExpectSpan moves right from here without changing the row, so the text must end by column 80.
  int column;
  int row;
  std::string text;
  std::uint8_t attr;
};

std::string Blanks(int count) {
  return std::string(count, ' ');
}

// Goes cell by cell, so a failure names the exact cell and tells a wrong glyph from a wrong
// colour.
void ExpectSpan(const Span& span, std::string_view screen) {
  for (int i = 0; i < static_cast<int>(span.text.size()); ++i) {
    const int column = span.column + i;
    SCOPED_TRACE(std::string(screen) + " cell " + std::to_string(column) + "," +
                 std::to_string(span.row));
    // Where char is signed, '\xC4' is -60 and could not equal the cell's 196 without the cast.
    EXPECT_EQ(CellChar(column, span.row), static_cast<std::uint8_t>(span.text[i]));
    EXPECT_EQ(CellAttr(column, span.row), span.attr);
  }
}

// Resets first, so a cell that the image fails to cover does not pass on what the previous image
// left there.
void Render(std::span<const std::uint8_t> image) {
  ResetTextScreen();
  ExpandScreen(image.data(), static_cast<std::uint16_t>(image.size()), 0);
}

struct Screen {
  const char* name;
  std::span<const std::uint8_t> image;
  // Attribute of the blank cells inside the frame. 0x1B and 0x11 both look plain blue on a blank,
  // but the byte differs, so it is listed per image.
  std::uint8_t interior;
  std::uint8_t rule;
  // Row 25 as text, and one letter per cell for its attribute.
  std::string key_bar;
  // Index n in this string and in key_bar stands for column n + 1, so both must be exactly 80
  // long.
  std::string key_bar_attrs;
};

// Key bar legend: d digit 0Fh; b blank 3Fh; i first letter 3Ch; l letter 3Eh;
// r "Reserved" 37h; m "MANUAL" 3Ah; g gap 0Eh; G gap after Reserved 07h;
// c gap after SAVE CFG 0Ch; k leading blank 0Bh; E EDIT 7Eh; W blank on
// light grey 7Fh; S SAVE CFG 7Ch; ? the blank rest of the row, any colour.
const std::map<char, std::uint8_t> kKeyBarLegend = {
    {'d', 0x0F}, {'b', 0x3F}, {'i', 0x3C}, {'l', 0x3E}, {'r', 0x37}, {'m', 0x3A}, {'g', 0x0E},
    {'G', 0x07}, {'c', 0x0C}, {'k', 0x0B}, {'E', 0x7E}, {'W', 0x7F}, {'S', 0x7C},
};

const std::vector<Screen>& Screens() {
  // Blanks in the key bar texts count. "7 Exit" starts at column 72, and the three blanks behind
  // it are columns 78 to 80, marked '?': they must be blank, only their colour is free.
  static const std::vector<Screen> screens = {
      {"main", MainScreen, 0x1B, 0x1B,
       "1 UserList  2 AreaList  3 Config    4 Info      5 ShowLOG   6   GO!    7 Exit   ",
       "dbilllllllbgdbilllllllbgdbilllllbbbgdbilllbbbbbgdbillllllbbgdbbbillbbbgdbilll???"},
      {"user", UserScreen, 0x1B, 0x1A,
       " 1  EDIT    2 SAVE CFG  3 Prev User 4 Next User 5MANUAL\x10Usr 6 Reserved 7 Back   ",
       "kdWWEEEEWWWgdWSSSSWSSSWcdbilllbllllgdbilllbllllgdmmmmmmilllgdbrrrrrrrrGdbilll???"},
      {"area", AreaScreen, 0x11, 0x1A,
       " 1  EDIT    2 SAVE CFG  3 Prev Scr  4 Next Scr  5 Reserved  6 Reserved 7 Back   ",
       "kdWWEEEEWWWgdWSSSSWSSSWcdbilllblllbgdbilllblllbgdbrrrrrrrrbGdbrrrrrrrrGdbilll???"},
      {"settings", SettingsScreen, 0x11, 0x1A,
       "1  EDIT     2 SAVE CFG  3 Reserved  4 Reserved  5 Reserved  6 Reserved 7 Back   ",
       "dWWEEEEWWWWgdWSSSSWSSSWcdbrrrrrrrrbGdbrrrrrrrrbGdbrrrrrrrrbGdbrrrrrrrrGdbilll???"},
  };
  return screens;
}

// Walks the bytes by the format's rules, independently of the renderer, and
// returns the cells each row receives before its code 24; a last entry of -1
// means bytes follow the last code 24.
std::vector<int> CellsPerRow(std::span<const std::uint8_t> image, bool& unused_code_seen) {
  std::vector<int> rows;
  int cells = 0;
  // True while bytes have come since the last code 24. Colour codes count too, so a stray one at
  // the end is caught although it draws nothing.
  bool open = false;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const std::uint8_t code = image[i];
    open = true;
    if (code >= 32) {
      ++cells;
    } else if (code == 24) {
      rows.push_back(cells);
      cells = 0;
      open = false;
    } else if (code == 25) {
      // The operand is the count less one: 25, 79 fills a whole row. It must be stepped over, or
      // an operand of 24 would be taken for a new line.
      cells += image[++i] + 1;
    } else if (code == 26) {
      // The character is skipped as well, since it may have a code's value: 26, 0, 24 draws the
      // glyph 0x18.
      cells += image[i + 1] + 1;
      i += 2;
    } else if (code >= 28) {
      // The renderer ignores codes 28 to 31, so one in an image is reported. Codes below 24 and
      // code 27 match no branch: they fill no cell.
      unused_code_seen = true;
    }
  }
  // The extra entry makes the comparison fail even if the rows are right: 25 full rows and a stray
  // byte give 26 entries.
  if (open) rows.push_back(-1);
  return rows;
}

TEST(ScreenImagesTest, EachImageFillsTwentyFiveRowsOfEightyCells) {
  std::size_t total = 0;
  for (const Screen& screen : Screens()) {
    SCOPED_TRACE(screen.name);
    bool unused_code_seen = false;
    EXPECT_EQ(CellsPerRow(screen.image, unused_code_seen), std::vector<int>(25, 80));
    EXPECT_FALSE(unused_code_seen);
    total += screen.image.size();
  }
  EXPECT_LT(total, 4096u);
}

TEST(ScreenImagesTest, CommonFrameAndKeyBar) {
  for (const Screen& screen : Screens()) {
    SCOPED_TRACE(screen.name);
    Render(screen.image);
    // The spans of rows 4 and 23 join without a gap between the side borders. Row 4 is columns 2
    // to 8, 9 to 70 and 71 to 79; in row 23 the version text takes 16 cells, 63 to 78, and leaves
    // one blank before the border.
    const std::vector<Span> frame = {
        {1, 1, Blanks(80), 0x30},
        {1, 2, "\xD6" + std::string(78, '\xC4') + "\xB7", 0x1B},
        {1, 24, "\xD3" + std::string(78, '\xC4') + "\xBD", 0x1B},
        {2, 4, Blanks(7), screen.interior},
        {9, 4, std::string(62, '\xC4'), screen.rule},
        {71, 4, Blanks(9), screen.interior},
        {2, 23, Blanks(61), screen.interior},
        {63, 23, "Tarnbridge V1.0\xE1", 0x1B},
        {79, 23, " ", screen.interior},
        {2, 5, Blanks(78), screen.interior},
    };
    for (const Span& span : frame) ExpectSpan(span, screen.name);
    for (int row = 3; row <= 23; ++row) {
      ExpectSpan({1, row, "\xBA", 0x1B}, screen.name);
      ExpectSpan({80, row, "\xBA", 0x1B}, screen.name);
    }
    // The loop below indexes both strings up to 79, so a table entry of the wrong length has to
    // end the test here.
    ASSERT_EQ(screen.key_bar.size(), 80u);
    ASSERT_EQ(screen.key_bar_attrs.size(), 80u);
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE("key bar column " + std::to_string(column));
      EXPECT_EQ(CellChar(column, 25), static_cast<std::uint8_t>(screen.key_bar[column - 1]));
      const char role = screen.key_bar_attrs[column - 1];
      if (role != '?') {
        // at() throws on a letter that the legend lacks, so a slip in the table fails the test.
        EXPECT_EQ(CellAttr(column, 25), kKeyBarLegend.at(role));
      }
    }
  }
}

// Scans the whole inside of the frame, so anything extra on the screen fails too, which a list of
// spans would miss.
TEST(ScreenImagesTest, MainScreenHasTaglineAndProductNameOnly) {
  Render(MainScreen);
  ExpectSpan({23, 3, "Packet Radio \x1D Fidonet Gateway", 0x1E}, "main");
  int lit = 0;
  for (int row = 3; row <= 23; ++row) {
    for (int column = 2; column <= 79; ++column) {
      // The tagline has 30 characters and so ends at column 52. These three areas are left out
      // because their cells are pinned by the span above and by the frame test.
      const bool tagline = row == 3 && column >= 23 && column <= 52;
      const bool rule = row == 4 && column >= 9 && column <= 70;
      const bool version = row == 23 && column >= 63 && column <= 78;
      if (tagline || rule || version) continue;
      SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
      EXPECT_EQ(CellAttr(column, row), 0x1B);
      // The large name is made of upper half blocks (0xDF) in 12 rows of 50 columns. Its shape is
      // not pinned: inside the box a cell may be block or blank, outside it must be blank.
      const bool name_box = row >= 7 && row <= 18 && column >= 13 && column <= 62;
      if (name_box && CellChar(column, row) == 0xDF) {
        ++lit;
      } else {
        EXPECT_EQ(CellChar(column, row), ' ');
      }
    }
  }
  // The loop would also accept an empty box, so a minimum of blocks is required.
  EXPECT_GT(lit, 100);
}

TEST(ScreenImagesTest, UserScreenLabelsAndValueCells) {
  Render(UserScreen);
  // An empty value field shows only by its colour, so cells beside it fix its edges: in row 7
  // columns 32 to 37 are 0x3E, while 31 and 38 are 0x1B. Likewise 38 blanks from column 32 end at
  // 69, and column 70 is background again.
  const std::vector<Span> cells = {
      {23, 3, "Packet Radio \x1D Fidonet Gateway", 0x1E},
      {6, 7, "Record", 0x1E},
      {29, 7, ":", 0x1E},
      {31, 7, " ", 0x1B},
      {32, 7, Blanks(6), 0x3E},
      {38, 7, " ", 0x1B},
      {3, 10, "A", 0x1C},
      {6, 10, "UserCall", 0x1E},
      {29, 10, ":", 0x1E},
      {32, 10, Blanks(6), 0x3E},
      {3, 11, "B", 0x1C},
      {6, 11, "UserRealname", 0x1E},
      {29, 11, ":", 0x1E},
      {32, 11, Blanks(38), 0x3E},
      {70, 11, " ", 0x1B},
      {3, 12, "C", 0x1C},
      {6, 12, "HomeBBS", 0x1E},
      {29, 12, ":", 0x1E},
      {32, 12, Blanks(6), 0x3E},
      {3, 14, "D", 0x1C},
      {6, 14, "Personal mail \x10 Packet", 0x1E},
      {29, 14, ":", 0x1E},
      {32, 14, " ", 0x3E},
      {33, 14, " ", 0x1B},
      {36, 14, "(1 for most users", 0x1E},
      {61, 14, "1", 0x1C},
      {62, 14, "=yes,", 0x1E},
      {67, 14, "0", 0x1C},
      {68, 14, "=no )", 0x1E},
      {36, 15, "(0 for people who read packetmail via Fido)", 0x1E},
      {3, 18, "E", 0x1C},
      {6, 18, "Phone number", 0x1E},
      {29, 18, ":", 0x1E},
      {32, 18, Blanks(13), 0x3E},
      {45, 18, " ", 0x1B},
      {3, 19, "F", 0x1C},
      {6, 19, "Address", 0x1E},
      {29, 19, ":", 0x1E},
      {32, 19, Blanks(38), 0x3E},
      {70, 19, " ", 0x1B},
  };
  for (const Span& span : cells) ExpectSpan(span, "user");
}

TEST(ScreenImagesTest, AreaScreenLabelsAndValueCells) {
  Render(AreaScreen);
  std::vector<Span> cells = {
      {29, 3, "Area", 0x1C}, {36, 3, "Settings", 0x1C},
      {3, 10, " ", 0x11},    {4, 10, std::string(75, '\xC4'), 0x1A},
      {79, 10, " ", 0x11},
  };
  // Rows 6 to 9 hold two fields each, lettered downwards: for i = 2, row 8 has C on the left and G
  // on the right.
  for (int i = 0; i < 4; ++i) {
    const int row = 6 + i;
    const std::vector<Span> line = {
        {3, row, std::string(1, static_cast<char>('A' + i)), 0x1C},
        {5, row, "F > P", 0x1E},
        {18, row, ":", 0x1E},
        {20, row, Blanks(20), 0x3E},
        {40, row, " ", 0x11},
        {42, row, std::string(1, static_cast<char>('E' + i)), 0x1C},
        {44, row, "F > P", 0x1E},
        {57, row, ":", 0x1E},
        {59, row, Blanks(20), 0x3E},
    };
    cells.insert(cells.end(), line.begin(), line.end());
  }
  const std::string letters = "IJKLMNOPQ";
  // Blocks start at rows 11, 15 and 19, each with three field rows and a blank one. Block 1 takes
  // letters 3 to 5, which puts L, M and N in rows 15 to 17.
  for (int block = 0; block < 3; ++block) {
    const int row = 11 + block * 4;
    const std::vector<Span> lines = {
        {3, row, letters.substr(block * 3, 1), 0x1C},
        {5, row, "Areaname P > F", 0x1E},
        {23, row, ":", 0x1E},
        {25, row, Blanks(12), 0x31},
        {37, row, " ", 0x11},
        {3, row + 1, letters.substr(block * 3 + 1, 1), 0x1C},
        {5, row + 1, "Xword  @ Blabla", 0x1E},
        {23, row + 1, ":", 0x1E},
        {25, row + 1, Blanks(54), 0x31},
        {3, row + 2, letters.substr(block * 3 + 2, 1), 0x1C},
        {5, row + 2, "Blabla @ Yword", 0x1E},
        {23, row + 2, ":", 0x1E},
        {25, row + 2, Blanks(54), 0x31},
        {2, row + 3, Blanks(78), 0x11},
    };
    cells.insert(cells.end(), lines.begin(), lines.end());
  }
  for (const Span& span : cells) ExpectSpan(span, "area");
}

TEST(ScreenImagesTest, SettingsScreenLabelsAndValueCells) {
  Render(SettingsScreen);
  std::vector<Span> cells = {
      {29, 3, "Main", 0x1C},
      {36, 3, "Settings", 0x1C},
      {30, 6, "R", 0x1C},
      {32, 6, "FidoNet \x1D InterNet (UUCP) Gateway :", 0x1E},
      {67, 6, " ", 0x11},
      {68, 6, " ", 0x3E},
      {69, 6, " ", 0x11},
      {32, 7, "0 : Disabled", 0x1E},
      {32, 8, "1 : Use ElCom    Fido<>Internet Gate", 0x1E},
      {32, 9, "2 : Use Reserved Fido<>Internet Gate", 0x1E},
      {32, 10, "3 : Use both gateways", 0x1E},
      {54, 11, "Zone Net  Node Point", 0x1F},
      {30, 12, "S", 0x1C},
      {32, 12, "Settings:", 0x1E},
      {49, 12, "ElCom:", 0x1F},
      {49, 13, "Resvd:", 0x1F},
      {5, 14, "PacketCall FileBBS", 0x1E},
      {25, 14, Blanks(6), 0x31},
      {31, 14, " ", 0x11},
      {5, 15, "    ", 0x11},
      {9, 15, "\x18", 0x9E},
      {11, 15, "+ H-Route", 0x1E},
      {25, 15, Blanks(19), 0x31},
      {5, 16, "Location of BBS", 0x1E},
      {25, 16, Blanks(19), 0x31},
      {44, 16, " ", 0x11},
      {5, 17, ".PKT GetDIR", 0x1E},
      {25, 17, Blanks(32), 0x31},
      {5, 18, ".PKT PutDIR", 0x1E},
      {5, 19, "MAIL.IN-DIR", 0x1E},
      {5, 20, "FBB-ExportfileDIR", 0x1E},
      {5, 21, "Origin:", 0x1E},
      {13, 21, Blanks(66), 0x31},
      {5, 22, "Fidomail to", 0x1E},
      {18, 22, "x", 0x1C},
      {19, 22, "@", 0x1E},
      {20, 22, "y", 0x1C},
      {25, 22, "@", 0x3E},
      {26, 22, Blanks(6), 0x3E},
      {32, 22, " ", 0x11},
  };
  // Both gateway addresses read zone:net/node.point, with one cell for the zone at 57 and four
  // each at 59, 64 and 69.
  for (int row = 12; row <= 13; ++row) {
    const std::vector<Span> address = {
        {57, row, " ", 0x31},       {58, row, ":", 0x1F},       {59, row, Blanks(4), 0x3F},
        {63, row, "/", 0x1F},       {64, row, Blanks(4), 0x3F}, {68, row, ".", 0x1F},
        {69, row, Blanks(4), 0x3F}, {73, row, " ", 0x11},
    };
    cells.insert(cells.end(), address.begin(), address.end());
  }
  const std::vector<std::string> addresses = {"OrigZone", "OrigNet", "OrigNode", "OrigPoint",
                                              "DestZone", "DestNet", "DestNode", "DestPoint"};
  for (int i = 0; i < 8; ++i) {
    cells.push_back({5, 6 + i, addresses[i], 0x1E});
    cells.push_back({25, 6 + i, Blanks(4), 0x31});
    cells.push_back({29, 6 + i, " ", 0x11});
  }
  for (int row = 6; row <= 22; ++row) {
    cells.push_back({3, row, std::string(1, static_cast<char>('A' + row - 6)), 0x1C});
    // In row 21 the value starts at column 13, so column 23 already lies inside it.
    if (row != 21) cells.push_back({23, row, ":", 0x1E});
  }
  // As wide as row 17 but 0x3E instead of 0x31, a difference that blank cells show only in the
  // attribute.
  for (int row = 18; row <= 20; ++row) cells.push_back({25, row, Blanks(32), 0x3E});
  for (const Span& span : cells) ExpectSpan(span, "settings");
}

// The renderer on small hand-made images. Cells not listed in a case keep
// the marker that the screen was filled with beforehand.
constexpr std::uint8_t kMarkChar = '.';
// No case draws a dot or produces this colour, so a cell that still has both was not written.
constexpr std::uint8_t kMarkAttr = 0x5A;

struct Cell {
  int column;
  int row;
  std::uint8_t ch;
  std::uint8_t attr;
};
constexpr Cell Untouched(int column, int row) {
  return {column, row, kMarkChar, kMarkAttr};
}

struct ExpandCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<Cell> cells;
  // Counted in bytes, not cells; it also sets the column that a new line returns to.
  std::size_t destination = 0;
  int length = -1;  // -1: all the bytes
};

// Two bytes per cell: (11, 2) gives (80 + 10) * 2 = 180, and the last cell (80, 25) gives 3998.
std::size_t Offset(int column, int row) {
  return ((row - 1) * 80 + column - 1) * 2;
}

TEST(ExpandScreenTest, RendersCodesAndRuns) {
  // Run counts are stored less one, so 25, 255 draws 256 blanks: three rows of 80 and 16 cells of
  // row 4, which puts the X at column 17. Colour codes change only their own part of the
  // attribute: blink with background 1 is 0x90, foreground 14 makes it 0x9E, background 4 makes it
  // 0xCE. A run whose operands are cut off draws nothing at all. At the last cell a run of 256
  // draws one Z, and the new line and Q behind it must not wrap to the top.
  const std::vector<ExpandCase> cases = {
      {"length 0 changes nothing", {'A'}, {Untouched(1, 1)}, 0, 0},
      {"no colour code is black on black",
       {'A', 'B'},
       {{1, 1, 'A', 0}, {2, 1, 'B', 0}, Untouched(3, 1)}},
      {"blank run of one", {14, 25, 0, 'X'}, {{1, 1, ' ', 0x0E}, {2, 1, 'X', 0x0E}}},
      {"blank run of 256 goes on in the next rows",
       {25, 255, 'X'},
       {{1, 1, ' ', 0}, {80, 1, ' ', 0}, {16, 4, ' ', 0}, {17, 4, 'X', 0}, Untouched(18, 4)}},
      {"character run places codes as glyphs",
       {26, 2, 0x1D, 26, 0, 0x10, 26, 0, 0x18},
       {{1, 1, 0x1D, 0}, {3, 1, 0x1D, 0}, {4, 1, 0x10, 0}, {5, 1, 0x18, 0}, Untouched(6, 1)}},
      {"two new lines skip a row",
       {'A', 24, 24, 'B'},
       {{1, 1, 'A', 0}, Untouched(2, 1), Untouched(1, 2), {1, 3, 'B', 0}}},
      {"new line returns to the start column",
       {'A', 24, 'B'},
       {{11, 2, 'A', 0}, {11, 3, 'B', 0}, Untouched(10, 3), Untouched(12, 2)},
       Offset(11, 2)},
      {"codes 28 to 31 are ignored",
       {14, 28, 29, 30, 31, 'A'},
       {{1, 1, 'A', 0x0E}, Untouched(2, 1)}},
      {"blink twice restores", {14, 27, 27, 'A'}, {{1, 1, 'A', 0x0E}}},
      {"colours keep blink and each other",
       {27, 17, 'A', 14, 'B', 20, 'C'},
       {{1, 1, 'A', 0x90}, {2, 1, 'B', 0x9E}, {3, 1, 'C', 0xCE}}},
      {"blank run without operand", {'A', 25}, {{1, 1, 'A', 0}, Untouched(2, 1)}},
      {"character run without its character", {'A', 26, 3}, {{1, 1, 'A', 0}, Untouched(2, 1)}},
      {"operand beyond the given length",
       {'A', 26, 3, 'Z'},
       {{1, 1, 'A', 0}, Untouched(2, 1)},
       0,
       3},
      {"run stops at the end of the buffer",
       {7, 26, 255, 'Z', 24, 'Q'},
       {{80, 25, 'Z', 0x07}, Untouched(79, 25), Untouched(1, 1)},
       Offset(80, 25)},
  };
  for (const ExpandCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Marks the screen anew for each case: 2000 cells, with the character in the even byte and the
    // attribute in the odd one.
    std::memset(VideoMemory, 0, sizeof(VideoMemory));
    for (int i = 0; i < 2000; ++i) {
      VideoMemory[i * 2] = kMarkChar;
      VideoMemory[i * 2 + 1] = kMarkAttr;
    }
    const auto length =
        static_cast<std::uint16_t>(test.length < 0 ? test.bytes.size() : test.length);
    ExpandScreen(test.bytes.data(), length, test.destination);
    for (const Cell& cell : test.cells) {
      SCOPED_TRACE("cell " + std::to_string(cell.column) + "," + std::to_string(cell.row));
      EXPECT_EQ(CellChar(cell.column, cell.row), cell.ch);
      EXPECT_EQ(CellAttr(cell.column, cell.row), cell.attr);
    }
  }
}

TEST(ExpandScreenTest, NeverWritesOutsideTheBuffer) {
  ResetTextScreen();
  // Forty new lines lead to row 41, so the A has no cell to go to.
  std::vector<std::uint8_t> rows_past_the_end(40, 24);
  rows_past_the_end.push_back('A');
  ExpandScreen(rows_past_the_end.data(), static_cast<std::uint16_t>(rows_past_the_end.size()), 0);
  const std::uint8_t one_cell[] = {'A'};
  // A start at the array's size leaves no byte, and one less leaves a single byte, too few for a
  // cell of two.
  ExpandScreen(one_cell, 1, sizeof(VideoMemory));
  ExpandScreen(one_cell, 1, sizeof(VideoMemory) - 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(CellChar(column, row), ' ');
  }
}

TEST(ExpandScreenTest, LeavesCursorColoursAndWindowAlone) {
  ResetTextScreen();
  Window(10, 5, 40, 12);
  TextColor(12);
  TextBackground(2);
  GotoXY(3, 4);
  // Taken after both colour calls. The image brings its own colour codes, which must not end up in
  // TextAttr.
  const std::uint8_t cursor_attr = TextAttr;
  ShowMainScreen();
  EXPECT_EQ(WindowLeft(), 10);
  EXPECT_EQ(WindowTop(), 5);
  EXPECT_EQ(WindowRight(), 40);
  EXPECT_EQ(WindowBottom(), 12);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(TextAttr, cursor_attr);
  // This cell lies outside the window set above, so it shows both that the image was drawn and
  // that the window did not confine it.
  EXPECT_EQ(CellChar(1, 2), 0xD6);
}

}  // namespace
