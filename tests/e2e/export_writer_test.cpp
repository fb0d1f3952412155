// FBB's export file appended to, at many moments of a large export run of
// the real program, by a writer that takes no lock: each message it appends
// is afterwards in a packet or in the FBBMAIL left for the next run, exactly
// once, and the next run takes up what was left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/crash_gateway.h"

namespace fs = std::filesystem;

namespace {

constexpr char kExportEnd[] = " Deleting FBBMAIL... (FBB-EXPORTFILE)";
constexpr int kAppended = 2000;

std::string Token(int number) {
  return "token w-" + std::to_string(number);
}

// Each message in one write, as FBB appends one: open, append, close.
void AppendMessages(const fs::path& export_file, std::chrono::microseconds start,
                    std::chrono::microseconds gap) {
  std::this_thread::sleep_for(start);
  for (int number = 1; number <= kAppended; ++number) {
    const std::string message = "SP FIDO < PA2BBB\r\nWriter " + std::to_string(number) +
                                "\r\n@AREA:TARN.OUT\r\n@TO:All\r\n" + Token(number) + "\r\n/EX\r\n";
    const int fd = open(export_file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0 || write(fd, message.data(), message.size()) != ssize_t(message.size())) _exit(1);
    close(fd);
    std::this_thread::sleep_for(gap);
  }
  _exit(0);
}

pid_t StartWriter(const fs::path& export_file, std::chrono::microseconds start,
                  std::chrono::microseconds gap) {
  const pid_t pid = fork();
  if (pid == 0) AppendMessages(export_file, start, gap);
  return pid;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The texts of every message in the outbound packets, joined.
std::string PackedTexts(const fs::path& root) {
  std::string texts;
  for (const auto& entry : fs::directory_iterator(root / crash::kOutbound)) {
    std::string problem;
    const auto messages = crash::ParsePacket(crash::ReadBytes(entry.path()), &problem);
    EXPECT_TRUE(messages) << entry.path() << ": " << problem;
    if (!messages) continue;
    for (const crash::PacketMessage& m : *messages) texts += m.text + "\n";
  }
  return texts;
}

std::string LeftForTheNextRun(const fs::path& root) {
  const fs::path left = root / crash::kExport / "FBBMAIL";
  return fs::exists(left) ? crash::ReadBytes(left) : "";
}

}  // namespace

TEST(ExportWriterTest, AMessageAppendedWithoutTheLockEndsUpExactlyOnce) {
  const crash::Scale large{1000, 50, 50, 1, 10};
  crash::ScratchDir timing;
  crash::PrepareGateway(timing.path(), large);
  const crash::RunResult whole = crash::RunRealProgram(timing.path());
  ASSERT_EQ(whole.status, 0) << whole.output;
  const long export_ms = whole.MillisecondsTo(kExportEnd);
  ASSERT_GT(export_ms, 0) << whole.output;

  // A message every few hundred microseconds for about a second, starting
  // at a different moment each time around the export's end, so that some
  // fall between the export file's last read and its removal.
  std::mt19937 random(20261224);
  int packed_in_all = 0;
  int left_in_all = 0;
  for (int round = 0; round < 4; ++round) {
    const auto start = std::chrono::milliseconds(
        std::uniform_int_distribution<long>(export_ms / 2, export_ms)(random) - 500);
    const auto gap = std::chrono::microseconds(300);
    SCOPED_TRACE("writer starting " + std::to_string(start.count()) + " ms into a run of " +
                 std::to_string(export_ms) + " ms to the export's end");
    crash::ScratchDir dir;
    const crash::Expectations expected = crash::PrepareGateway(dir.path(), large);
    const pid_t writer = StartWriter(dir.path() / crash::kExport / "FBBMAIL", start, gap);
    ASSERT_GT(writer, 0);
    const crash::RunResult run = crash::RunRealProgram(dir.path());
    int writer_status = -1;
    waitpid(writer, &writer_status, 0);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0);

    const std::string packed = PackedTexts(dir.path());
    const std::string left = LeftForTheNextRun(dir.path());
    for (const crash::Expected& e : expected.exported) {
      EXPECT_EQ(Occurrences(packed, "token " + e.token + "\r"), 1u) << e.token;
    }
    for (int number = 1; number <= kAppended; ++number) {
      const std::size_t in_packets = Occurrences(packed, Token(number) + "\r");
      const std::size_t in_left = Occurrences(left, Token(number) + "\r\n");
      EXPECT_EQ(in_packets + in_left, 1u)
          << Token(number) << ": " << in_packets << " in packets, " << in_left << " left";
      packed_in_all += static_cast<int>(in_packets);
      left_in_all += static_cast<int>(in_left);
    }

    // FBB takes its MAIL.IN before the next run.
    fs::remove(dir.path() / crash::kFbbImport / "mail.in");
    const crash::RunResult next = crash::RunRealProgram(dir.path());
    ASSERT_EQ(next.status, 0) << next.output;
    const std::string all_packed = PackedTexts(dir.path());
    for (int number = 1; number <= kAppended; ++number) {
      EXPECT_EQ(Occurrences(all_packed, Token(number) + "\r"), 1u) << Token(number);
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / crash::kExport));
  }
  // The moments covered the run: some messages went with it, some waited.
  EXPECT_GT(packed_in_all, 0);
  EXPECT_GT(left_in_all, 0);
  ::testing::Test::RecordProperty("appended_into_packets", packed_in_all);
}
