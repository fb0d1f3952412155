/*
 * Builds key strings, reads screen cells back as text, and resets presentation and machine before
 * each editor test.
 */
#include "support/console_script.h"

#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/machine.h"

std::string Fn(std::uint8_t scan_code) {
  // The braced list keeps the leading zero byte, at which a C string would end.
  return std::string{'\0', static_cast<char>(scan_code)};
}

std::string Repeat(const std::string& keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys;
  return all;
}

std::string ScreenText(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(CellChar(column + i, row));
  return text;
}

void EditorTest::SetUp() {
  UseTestPresentation();
  ResetMachine();
  TextAttr = 0x3E;
}

void EditorTest::TearDown() {}
