// Helpers for console tests that read like scripts: keys in, the cells of the
// 80 x 25 test screen out, and a fixture for the editors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/work_dir.h"

// The two codes an extended key (a function, cursor or editing key) leaves
// in the keyboard buffer: zero, then its scan code.
std::string Fn(std::uint8_t scan_code);
std::string Repeat(const std::string& keys, int times);
// The characters of `length` cells from (column, row) on.
std::string ScreenText(int column, int row, int length);

// An editor on the test screen: a fresh machine, no fields, the field colours
// as the current attribute, and a fresh working directory to save into.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ScopedWorkDir dir_;
};
