// The body conversion takes runs of plain text a piece at a time. These
// tests hold it to the byte-by-byte rules on texts made to meet every rule
// at every column: wrapping at 81, the 255-character cap, "S" after a wrap,
// kludge lines and near misses of "SEEN-BY:", in a packet large enough that
// messages straddle the reader's 64 KiB buffers.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "5_conversions/import_packet_bytes.h"
#include "5_conversions/import_run.h"
#include "5_conversions/import_test_setup.h"
#include "support/work_dir.h"

namespace {

// The rules one byte at a time, as the body conversion states them.
std::vector<std::string> ModelLines(std::string_view text, bool echo) {
  std::vector<std::string> lines;
  std::string line;
  std::deque<int> replay;
  std::size_t at = 0;
  auto next = [&]() -> int {
    if (!replay.empty()) {
      const int b = replay.front();
      replay.pop_front();
      return b;
    }
    return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1;
  };
  auto take = [&](int b) {
    if (b == '\r') {
      lines.push_back(line);
      line.clear();
      return;
    }
    if (line.size() >= 255) return;
    line.push_back(static_cast<char>(b));
    const std::size_t blank = line.rfind(' ');
    if (line.size() >= 81 && blank != std::string::npos) {
      lines.push_back(line.substr(0, blank));
      line.erase(0, blank + 1);
    }
  };
  bool previous_cr = true;
  for (;;) {
    int b = next();
    if (b <= 0) break;
    if (b == 1 && previous_cr && echo) {
      while (b > 0 && b != '\r') b = next();
      if (b <= 0) break;
      continue;
    }
    if (b == 1) {
      previous_cr = false;
      continue;
    }
    if (b == 'S' && line.empty()) {
      std::deque<int> compared;
      const std::string tail = "EEN-BY:";
      bool agreed = true;
      for (std::size_t i = 0; agreed && i < tail.size(); ++i) {
        compared.push_back(next());
        agreed = compared.back() == tail[i];
      }
      if (agreed) return lines;
      compared.insert(compared.end(), replay.begin(), replay.end());
      replay = compared;
    }
    take(b);
    previous_cr = b == '\r';
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Text made of the bytes the rules look at, with lines long enough to reach
// every column: words and blanks, long blank-free runs, pieces of "SEEN-BY:"
// at line starts and now and then the whole of it, kludges, LF.
std::string RandomText(std::mt19937& random) {
  struct Piece {
    const char* text;
    double weight;
  };
  static const Piece kPieces[] = {{"word", 30},
                                  {" ", 30},
                                  {"S", 3},
                                  {"SEEN", 2},
                                  {"SEEN-BY", 2},
                                  {"SEEN-B", 1},
                                  {"Sure", 2},
                                  {"x", 8},
                                  {"\x8D", 1},
                                  {"\n", 1},
                                  {"\r", 3},
                                  {"\rS", 1},
                                  {"\x01", 1},
                                  {"\r\x01KLUDGE x\r", 1},
                                  {"SEEN-BY: 280/1", 0.05},
                                  {" SEEN-BY: 1", 0.5},
                                  {nullptr, 0.4}};  // null: a long blank-free run
  std::vector<double> weights;
  for (const Piece& piece : kPieces) weights.push_back(piece.weight);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 600)(random);
  for (int i = 0; i < pieces; ++i) {
    const Piece& piece = kPieces[pick(random)];
    text += piece.text != nullptr
                ? std::string(piece.text)
                : std::string(std::uniform_int_distribution<std::size_t>(60, 700)(random), 'y');
  }
  return text;
}

// The body of each message in MAIL.IN, split into its lines.
std::vector<std::vector<std::string>> MailInBodies(std::string_view mail_in) {
  const std::string start = std::string("Tarnbridge 1.0n\xE1") + "\r\n\r\n";
  const std::string end = "\r\n/EX\r\n";
  std::vector<std::vector<std::string>> bodies;
  for (std::size_t from = mail_in.find(start); from != std::string_view::npos;
       from = mail_in.find(start, from)) {
    from += start.size();
    const std::size_t stop = mail_in.find(end, from);
    if (stop == std::string_view::npos) break;
    std::vector<std::string> lines;
    std::string_view body = mail_in.substr(from, stop - from);
    // The empty line before "/EX" is the CR LF in front of the end.
    for (std::size_t cr = body.find("\r\n"); cr != std::string_view::npos; cr = body.find("\r\n")) {
      lines.emplace_back(body.substr(0, cr));
      body.remove_prefix(cr + 2);
    }
    bodies.push_back(lines);
    from = stop;
  }
  return bodies;
}

TEST(BodyConversionTest, PieceByPieceEqualsByteByByteAcrossBufferBoundaries) {
  ScopedWorkDir dir;
  import_setup::ConfigureGateway();
  dir.MakeDir(import_setup::kInbound);
  dir.MakeDir(import_setup::kFbbImport);
  std::mt19937 random(20261222);
  std::string packet = import_bytes::Header(import_setup::kUplink, import_setup::kGateway);
  std::vector<std::vector<std::string>> expected;
  while (packet.size() < 600 * 1024) {
    const bool echo = std::uniform_int_distribution<int>(0, 3)(random) != 0;
    // The first line ends with CR; an LF right after it belongs to it.
    std::string body = "x" + RandomText(random);
    const std::string first_line = echo ? "AREA:HAMRADIO\r" : "\x01INTL 2:280/100 2:280/1\r";
    packet +=
        import_bytes::Message(echo ? "All" : "Jan Jansen", "Kees", "Subject", first_line + body);
    expected.push_back(ModelLines(body, echo));
  }
  packet += import_bytes::End();
  dir.WriteFile(std::string(import_setup::kInbound) + "/big.pkt", packet);

  ImportRun();

  const std::vector<std::vector<std::string>> bodies =
      MailInBodies(ReadProgramFile(dir, "MAIL.IN"));
  ASSERT_EQ(bodies.size(), expected.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    EXPECT_EQ(bodies[i], expected[i]);
  }
}

}  // namespace
