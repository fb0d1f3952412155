/*
 * Drives the user editor with scripted keys and checks paging, field editing, saving and the
 * sending of the manual. CurrentUser, counted from 1, selects the record in config_.Users that is
 * shown, edited and sent to. Edit runs until a key ends it and returns that key, while some tests
 * call SendManual directly. The clock and the transcript are shared by the whole test program, so
 * the fixture sets both up for each test.
 */
#include "console/user_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_store.h"
#include "console/field_editor.h"
#include "platform/clock.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "support/console_script.h"
#include "support/work_dir.h"

namespace {

// Part of a line is enough for a match, but text spread over two lines is not found.
bool TranscriptHas(std::string_view text) {
  for (const std::string& line : TestTranscript()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class UserEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    // Runs first, so that anything it prints is gone once the transcript is cleared below.
    EditorTest::SetUp();
    UseVirtualClock(DateTime{2026, 12, 22, 10, 0, 0});
    ClearTestTranscript();
  }
  void TearDown() override {
    EditorTest::TearDown();
    // The clock setting outlives the fixture and would otherwise reach the next test.
    UseRealClock();
  }

  MailInWriter mail_in_;
  Configuration config_;
  UserEditor editor_;
  Byte last_key_ = 0;
};

TEST_F(UserEditorTest, ShowsTheRecordNumberAndItsFields) {
  editor_.CurrentUser = 7;
  // The phone field does not take the x: it is left off the screen but stays in the record.
  config_.Users[7] = UserRecord{"dl1abc", "john smith", "db0xyz", "1", "0123-45x", "main st 1"};
  editor_.ShowUserRecord(config_);
  EXPECT_EQ(ScreenText(33, 7, 2), "7 ");
  struct Cell {
    int column, row;
    std::string text;
  };
  const std::vector<Cell> cells = {
      {32, 10, "DL1ABC      "}, {32, 11, "John smith" + std::string(30, ' ')},
      {32, 12, "DB0XYZ      "}, {32, 14, "1"},
      {32, 18, "0123-45     "}, {32, 19, "Main st 1" + std::string(31, ' ')},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(cell.row);
    EXPECT_EQ(ScreenText(cell.column, cell.row, static_cast<int>(cell.text.size())), cell.text);
    EXPECT_EQ(CellAttr(cell.column, cell.row), 0x3E);
  }
  EXPECT_EQ(config_.Users[7].UserCall, "dl1abc      ")
      << "shown fields are blank-filled, not stored";
  EXPECT_EQ(config_.Users[7].PhoneNumber, "0123-45x    ");
  EXPECT_EQ(editor_.Fields().FieldCount(), 6);
}

TEST_F(UserEditorTest, PagingStopsAtTheFirstAndLastRecord) {
  struct Case {
    Word start;
    std::string keys;
    Word expected;
  };
  const std::string prev = Fn(scan::kF3), next = Fn(scan::kF4);
  // Records run from 1 to 50, and paging past either end stays on the same record.
  const std::vector<Case> cases = {
      {1, prev, 1},          {50, next, 50},      {1, next + next + next, 4},
      {49, next + next, 50}, {2, prev + prev, 1}, {1, ">>", 3},  // ">" is F4's code alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    editor_.CurrentUser = c.start;
    ScriptKeys(c.keys + Fn(scan::kF7));
    last_key_ = editor_.Edit(config_, mail_in_);
    EXPECT_EQ(editor_.CurrentUser, c.expected);
    // Three cells are compared to catch a leftover digit, as when a one-digit number follows 50
    // from the case before.
    EXPECT_EQ(ScreenText(33, 7, 3), std::to_string(c.expected) + (c.expected < 10 ? "  " : " "));
    EXPECT_EQ(last_key_, scan::kF7);
  }
}

TEST_F(UserEditorTest, EscInsideEditingOnlyEndsEditing) {
  // The first Esc closes the fields opened by F1, F4 then pages from record 1 to 2, and the second
  // Esc leaves Edit.
  ScriptKeys(Fn(scan::kF1) + "\x1b" + Fn(scan::kF4) + "\x1b");
  last_key_ = editor_.Edit(config_, mail_in_);
  EXPECT_EQ(editor_.CurrentUser, 2) << "the editor went on after Esc in the fields";
  EXPECT_EQ(last_key_, kEsc);
  EXPECT_TRUE(CursorHidden());
}

TEST_F(UserEditorTest, EditingStoresTheTypedRecord) {
  // PersonalMail is one cell wide, so the 1 moves on without Enter. The Enter after the address
  // ends field editing, and a plain A then leaves the editor, as 65 is also the PC scan code of
  // F7.
  ScriptKeys(Fn(scan::kF1) + "dl1abc\rjohn smith\rdb0xyz\r1" + "0123456\rmain st\r" + "A");
  last_key_ = editor_.Edit(config_, mail_in_);
  const UserRecord& user = config_.Users[1];
  EXPECT_EQ(user.UserCall, "DL1ABC      ");
  EXPECT_EQ(user.UserRealname, "John smith" + std::string(30, ' '));
  EXPECT_EQ(user.HomeBBS, "DB0XYZ      ");
  EXPECT_EQ(user.PersonalMail, "1");
  EXPECT_EQ(user.PhoneNumber, "0123456     ");
  EXPECT_EQ(user.Address, "Main st" + std::string(33, ' '));
  EXPECT_EQ(last_key_, 'A');
}

TEST_F(UserEditorTest, SaveWritesAllRecordsWithTheShownOneBlankFilled) {
  config_.Users[1].UserCall = "DL1ABC";
  config_.Users[2].UserCall = "X";
  ScriptKeys(Fn(scan::kF2) + Fn(scan::kF7));
  last_key_ = editor_.Edit(config_, mail_in_);
  const std::string file = ReadProgramFile(dir_, "GATE_USR.CFG");
  // 50 records of 123 bytes. Each text takes its width plus a length byte: 13 + 41 + 13 + 2 + 13 +
  // 41. Record 2 therefore starts at 123, and the length of its UserRealname is 13 bytes further
  // on.
  ASSERT_EQ(file.size(), 6150u);
  EXPECT_EQ(file[0], 12);
  EXPECT_EQ(file.substr(1, 12), "DL1ABC      ");
  EXPECT_EQ(file[13], 40) << "UserRealname blank-filled";
  EXPECT_EQ(file.substr(14, 40), std::string(40, ' '));
  EXPECT_EQ(file[67], 1) << "PersonalMail blank-filled";
  EXPECT_EQ(file[68], ' ');
  EXPECT_EQ(file[123], 1) << "record 2 was never shown";
  EXPECT_EQ(file[124], 'X');
  EXPECT_EQ(file[123 + 13], 0);
}

TEST_F(UserEditorTest, SendManualPostsItToTheShownUser) {
  // Mixes line ends and leaves the last line open; the message must have CRLF throughout. The line
  // starting with /ex gets a blank in front, so that it does not look like the closing /EX.
  dir_.WriteFile("TARNBR.MAN", "Welcome\r\n/ex is no end here\nlast line");
  editor_.CurrentUser = 3;
  // The header cuts this to DL1ABC, and the home BBS below to DB0XYZ.
  config_.Users[3].UserCall = "DL1ABCDEF   ";
  config_.Users[3].HomeBBS = "DB0XYZ.DEU.EU\x7f";
  ScriptKeys(Fn(scan::kF5) + Fn(scan::kF5) + Fn(scan::kF7));
  last_key_ = editor_.Edit(config_, mail_in_);
  const std::string message =
      "SP DL1ABC @ DB0XYZ < SERVER\r\n"
      "Packet <-> Fido Gateway Manual\r\n"
      "Welcome\r\n"
      " /ex is no end here\r\n"
      "last line\r\n"
      "\r\n"
      "/EX\r\n";
  // F5 was pressed twice, and the second message is added behind the first instead of replacing
  // it.
  EXPECT_EQ(ReadProgramFile(dir_, "MAIL.IN"), message + message);
  EXPECT_TRUE(TranscriptHas("     * SENDING GATEWAY-MANUAL TO DL1ABC @ DB0XYZ *"));
  EXPECT_EQ(RecordedDelays(), (std::vector<unsigned>{2000, 2000}));
  EXPECT_EQ(BellCount(), 0);
  EXPECT_EQ(ScreenText(33, 7, 1), "3") << "the record is shown again";
  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowBottom(), 25);
  EXPECT_EQ(TextAttr, 0x3E);
}

TEST_F(UserEditorTest, AnEmptyManualGivesOneEmptyLine) {
  dir_.WriteFile("TARNBR.MAN", "");
  config_.Users[1].UserCall = "DL1ABC";
  config_.Users[1].HomeBBS = "DB0XYZ";
  // An empty file still gives one line, so two empty lines stand before /EX: that one and the one
  // that closes each message.
  editor_.SendManual(config_, mail_in_);
  EXPECT_EQ(ReadProgramFile(dir_, "MAIL.IN"),
            "SP DL1ABC @ DB0XYZ < SERVER\r\nPacket <-> Fido Gateway Manual\r\n\r\n\r\n/EX\r\n");
}

TEST_F(UserEditorTest, AnEntryWithoutACallGetsNoManual) {
  dir_.WriteFile("TARNBR.MAN", "Welcome\r\n");
  // Twelve blanks must count as no call too, because showing a record pads an empty call to that
  // width.
  for (const char* call : {"", "            "}) {
    SCOPED_TRACE(std::string("call \"") + call + "\"");
    // Cleared in each pass, or the second would find the message and the pause of the first. The
    // bell count runs on and is 2 after the loop.
    ClearTestTranscript();
    ClearClockRecord();
    config_.Users[1].UserCall = call;
    config_.Users[1].HomeBBS = "DB0XYZ";
    editor_.SendManual(config_, mail_in_);
    // On a case-sensitive file system the two spellings are different files, so both are ruled
    // out.
    EXPECT_FALSE(dir_.Exists("MAIL.IN") || dir_.Exists("mail.in"));
    EXPECT_TRUE(TranscriptHas("* No call in this entry: manual not sent *"));
    EXPECT_EQ(RecordedDelays(), (std::vector<unsigned>{1000}));
  }
  EXPECT_EQ(BellCount(), 2);
  EXPECT_EQ(WindowBottom(), 25);
}

TEST_F(UserEditorTest, AMissingManualBeepsAndWritesNothing) {
  // With a call set, the missing file is the only reason left for not sending.
  config_.Users[1].UserCall = "DL1ABC";
  editor_.SendManual(config_, mail_in_);
  EXPECT_FALSE(dir_.Exists("MAIL.IN") || dir_.Exists("mail.in"));
  EXPECT_TRUE(TranscriptHas("     * Gateway Manual (TARNBR.MAN) not found! *"));
  EXPECT_EQ(BellCount(), 1);
  EXPECT_EQ(RecordedDelays(), (std::vector<unsigned>{1000}));
  // The record is back on the screen after the error message, with its call blank-filled.
  EXPECT_EQ(ScreenText(32, 10, 12), "DL1ABC      ");
}

}  // namespace
