// The console's colours by role: the colour numbers that the Crt services
// take and the attribute bytes (background in the high nibble, foreground in
// the low, bit 7 blink) that the screen images and the drawing code write
// into the text buffer. Every screen of the console takes its colours from
// here.
#pragma once

#include <cstdint>

namespace colour {
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

// Boxes: yellow frames on blue; the console's usual colour, yellow on cyan.
constexpr int kBoxForeground = kYellow;
constexpr int kBoxBackground = kBlue;
constexpr int kConsoleForeground = kYellow;
constexpr int kConsoleBackground = kCyan;
// Titles and warnings in boxes, and the text under them.
constexpr int kBoxTitle = kLightRed;
constexpr int kBoxText = kWhite;
}  // namespace colour

constexpr std::uint8_t MakeAttr(int foreground, int background) {
  return static_cast<std::uint8_t>((background << 4) | foreground);
}

constexpr std::uint8_t kBlinkBit = 0x80;

namespace attr {
// The frame shared by every screen.
constexpr std::uint8_t kTopBar = MakeAttr(colour::kBlack, colour::kCyan);           // 30h
constexpr std::uint8_t kFrame = MakeAttr(colour::kLightCyan, colour::kBlue);        // 1Bh
constexpr std::uint8_t kEditorInterior = MakeAttr(colour::kBlue, colour::kBlue);    // 11h
constexpr std::uint8_t kEditorRule = MakeAttr(colour::kLightGreen, colour::kBlue);  // 1Ah
constexpr std::uint8_t kTagline = MakeAttr(colour::kYellow, colour::kBlue);         // 1Eh
constexpr std::uint8_t kProductName = kFrame;

// Editor forms.
constexpr std::uint8_t kLabel = MakeAttr(colour::kYellow, colour::kBlue);          // 1Eh
constexpr std::uint8_t kLabelLetter = MakeAttr(colour::kLightRed, colour::kBlue);  // 1Ch
constexpr std::uint8_t kScreenTitle = kLabelLetter;
constexpr std::uint8_t kNote = MakeAttr(colour::kWhite, colour::kBlue);           // 1Fh
constexpr std::uint8_t kBlinkingPointer = kLabel | kBlinkBit;                     // 9Eh
constexpr std::uint8_t kValueField = MakeAttr(colour::kYellow, colour::kCyan);    // 3Eh
constexpr std::uint8_t kDarkValueField = MakeAttr(colour::kBlue, colour::kCyan);  // 31h
constexpr std::uint8_t kAddressField = MakeAttr(colour::kWhite, colour::kCyan);   // 3Fh

// Key bar on row 25.
constexpr std::uint8_t kKeyDigit = MakeAttr(colour::kWhite, colour::kBlack);                 // 0Fh
constexpr std::uint8_t kKeyInitial = MakeAttr(colour::kLightRed, colour::kCyan);             // 3Ch
constexpr std::uint8_t kKeyLabel = MakeAttr(colour::kYellow, colour::kCyan);                 // 3Eh
constexpr std::uint8_t kKeyBlank = MakeAttr(colour::kWhite, colour::kCyan);                  // 3Fh
constexpr std::uint8_t kKeyReserved = MakeAttr(colour::kLightGrey, colour::kCyan);           // 37h
constexpr std::uint8_t kKeyManual = MakeAttr(colour::kLightGreen, colour::kCyan);            // 3Ah
constexpr std::uint8_t kKeyGap = MakeAttr(colour::kYellow, colour::kBlack);                  // 0Eh
constexpr std::uint8_t kKeyGapAfterReserved = MakeAttr(colour::kLightGrey, colour::kBlack);  // 07h
constexpr std::uint8_t kKeyGapAfterSave = MakeAttr(colour::kLightRed, colour::kBlack);       // 0Ch
constexpr std::uint8_t kKeyBarLead = MakeAttr(colour::kLightCyan, colour::kBlack);           // 0Bh
constexpr std::uint8_t kKeyBarRest = MakeAttr(colour::kLightGrey, colour::kBlack);           // 07h
// The editors' keys 1 and 2, on light grey.
constexpr std::uint8_t kEditKeyLabel = MakeAttr(colour::kYellow, colour::kLightGrey);    // 7Eh
constexpr std::uint8_t kEditKeyBlank = MakeAttr(colour::kWhite, colour::kLightGrey);     // 7Fh
constexpr std::uint8_t kSaveKeyLabel = MakeAttr(colour::kLightRed, colour::kLightGrey);  // 7Ch

// A shadow keeps a cell's foreground without its bright bit, on black.
constexpr std::uint8_t kShadowMask = 0x07;
// A highlighted cell keeps its background and blink.
constexpr std::uint8_t kKeepBackground = 0xF0;
}  // namespace attr
