// The body conversion takes runs of plain text a piece at a time. These
// tests hold it to the byte-by-byte rules on texts made to meet every rule
// at every column: wrapping at 81, the break of a full line at 255, "S"
// after a wrap, kludge lines, near misses of "SEEN-BY:", quoted SEEN-BY
// lines and closing blocks, in a packet large enough that messages straddle
// the reader's 64 KiB buffers.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "conversions/import_packet_bytes.h"
#include "conversions/import_run.h"
#include "conversions/import_test_setup.h"
#include "platform/charset_converter.h"
#include "support/work_dir.h"

namespace {

bool IsBlockLine(std::string_view line) {
  return line.starts_with('\x01') || line.starts_with("SEEN-BY:");
}

// Where echomail's closing block begins: the first line that begins with
// "SEEN-BY:" and is followed by nothing but such lines and kludges (the
// last piece, after the last CR, may be empty).
std::size_t ClosingBlockStart(std::string_view text) {
  for (std::size_t start = 0; start <= text.size(); start = text.find('\r', start) + 1) {
    bool block = text.substr(start).starts_with("SEEN-BY:");
    for (std::size_t at = start; block && at < text.size();) {
      const std::size_t cr = text.find('\r', at);
      block = IsBlockLine(text.substr(at, cr - at));
      at = cr == std::string_view::npos ? text.size() : cr + 1;
    }
    if (block) return start;
    if (text.find('\r', start) == std::string_view::npos) break;
  }
  return text.size();
}

// A line as MAIL.IN's writer puts it: a 1Ah as a blank, and a blank in
// front of an "/EX" that would begin a line for FBB (after an LF too).
std::string AsWritten(std::string_view line) {
  std::string written;
  bool piece_starts = true;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const std::string_view rest = line.substr(at);
    if (piece_starts && rest.size() >= 3 && rest[0] == '/' && (rest[1] | 0x20) == 'e' &&
        (rest[2] | 0x20) == 'x') {
      written += ' ';
    }
    written += line[at] == '\x1A' ? ' ' : line[at];
    piece_starts = line[at] == '\n';
  }
  return written;
}

// The rules one byte at a time, as the body conversion states them, and
// the lines as written.
std::vector<std::string> ModelLines(std::string_view text, bool echo) {
  if (echo) text = text.substr(0, ClosingBlockStart(text));
  std::vector<std::string> lines;
  std::string line;
  auto take = [&](char b) {
    if (b == '\r') {
      lines.push_back(line);
      line.clear();
      return;
    }
    // A run without a blank breaks where the line is full.
    if (line.size() == 255) {
      lines.push_back(line);
      line.clear();
    }
    line.push_back(b);
    const std::size_t blank = line.rfind(' ');
    if (line.size() >= 81 && blank != std::string::npos) {
      lines.push_back(line.substr(0, blank));
      line.erase(0, blank + 1);
    }
  };
  bool previous_cr = true;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char b = text[at];
    if (b == 1 && previous_cr && echo) {
      at = text.find('\r', at);
      if (at == std::string_view::npos) break;
      continue;
    }
    if (b != 1) take(b);
    previous_cr = b == '\r';
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& written : lines) written = AsWritten(written);
  return lines;
}

// Text made of the bytes the rules look at, with lines long enough to reach
// every column: words and blanks, long blank-free runs, pieces of "SEEN-BY:"
// at line starts and now and then the whole of it, kludges, LF, 1Ah and
// "/EX" where the writer must mark it.
struct Piece {
  const char* text;
  double weight;
};

std::string RandomText(std::mt19937& random, std::span<const Piece> more = {}) {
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
                                  {"\x1A", 1},
                                  {"\n/EX", 0.5},
                                  {"/Ex", 0.5},
                                  {"\r", 3},
                                  {"\rS", 1},
                                  {"\x01", 1},
                                  {"\r\x01KLUDGE x\r", 1},
                                  {"SEEN-BY: 280/1", 0.05},
                                  {" SEEN-BY: 1", 0.5},
                                  {nullptr, 0.4}};  // null: a long blank-free run
  std::vector<Piece> all(std::begin(kPieces), std::end(kPieces));
  all.insert(all.end(), more.begin(), more.end());
  std::vector<double> weights;
  for (const Piece& piece : all) weights.push_back(piece.weight);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 600)(random);
  for (int i = 0; i < pieces; ++i) {
    const Piece& piece = all[pick(random)];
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

// The text as the rules are to read it in a declared charset: every run
// between the rules' own bytes (zero, ^A, CR, LF) converted whole.
std::string ConvertedWhole(std::string_view text, Cp437Converter& converter) {
  std::string converted;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t special = text.find_first_of(std::string_view("\0\x01\r\n", 4), at);
    const std::size_t end = special == std::string_view::npos ? text.size() : special;
    converter.Append(text.substr(at, end - at), converted);
    if (end < text.size()) converted += text[end];
    at = end + 1;
  }
  return converted;
}

TEST(BodyConversionTest, PieceByPieceEqualsByteByByteAcrossBufferBoundaries) {
  ScopedWorkDir dir;
  const Configuration config = import_setup::ConfigureGateway();
  dir.MakeDir(import_setup::kInbound);
  dir.MakeDir(import_setup::kFbbImport);
  std::mt19937 random(20261222);
  std::string packet = import_bytes::Header(import_setup::kUplink, import_setup::kGateway);
  std::vector<std::vector<std::string>> expected;
  while (packet.size() < 600 * 1024) {
    const bool echo = std::uniform_int_distribution<int>(0, 3)(random) != 0;
    // The first line ends with CR; an LF right after it belongs to it.
    std::string body = "x" + RandomText(random);
    if (random() % 2 == 0) body += "\rSEEN-BY: 280/1 100\r\x01PATH: 280/1\r";
    const std::string first_line = echo ? "AREA:HAMRADIO\r" : "\x01INTL 2:280/100 2:280/1\r";
    packet +=
        import_bytes::Message(echo ? "All" : "Jan Jansen", "Kees", "Subject", first_line + body);
    expected.push_back(ModelLines(body, echo));
  }
  packet += import_bytes::End();
  dir.WriteFile(std::string(import_setup::kInbound) + "/big.pkt", packet);

  TestRun().Import(config);

  const std::vector<std::vector<std::string>> bodies =
      MailInBodies(ReadProgramFile(dir, "MAIL.IN"));
  ASSERT_EQ(bodies.size(), expected.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    EXPECT_EQ(bodies[i], expected[i]);
  }
}

}  // namespace

namespace {

// UTF-8 text, with sequences cut off by the rules' bytes now and then,
// converted a run at a time as the reader's buffers hand it out: the lines
// must be those of the whole runs converted first and the rules applied
// after, so no sequence is split at a buffer's end, a wrap or a full line.
const std::string kEuros = [] {
  std::string euros;
  for (int i = 0; i < 1500; ++i) euros += "\xE2\x82\xAC";
  return euros;
}();

TEST(BodyConversionTest, ConvertedTextWrapsAsIfConvertedWhole) {
  ScopedWorkDir dir;
  const Configuration config = import_setup::ConfigureGateway();
  dir.MakeDir(import_setup::kInbound);
  dir.MakeDir(import_setup::kFbbImport);
  static const Piece kUtf8[] = {{"\xC3\xBC", 20},          // ü
                                {"\xE2\x82\xAC", 10},      // €, three places in code page 437
                                {"\xD0\x96\xD1\x83", 10},  // Жу
                                {"\xF0\x9F\x98\x80", 3},   // an emoji: "?"
                                {"\xC3", 1},               // cut off
                                // Long enough that the reader's buffers end inside it.
                                {kEuros.c_str(), 0.5},
                                {"\x09", 1}};  // a tab: a blank
  Cp437Converter utf8("UTF-8");
  std::mt19937 random(20261230);
  std::string packet = import_bytes::Header(import_setup::kUplink, import_setup::kGateway);
  std::vector<std::vector<std::string>> expected;
  while (packet.size() < 600 * 1024) {
    const bool echo = std::uniform_int_distribution<int>(0, 3)(random) != 0;
    const std::string body =
        "\x01"
        "CHRS: UTF-8 4\r" +
        RandomText(random, kUtf8);
    const std::string first_line = echo ? "AREA:HAMRADIO\r" : "\x01INTL 2:280/100 2:280/1\r";
    packet +=
        import_bytes::Message(echo ? "All" : "Jan Jansen", "Kees", "Subject", first_line + body);
    expected.push_back(ModelLines(ConvertedWhole(body, utf8), echo));
  }
  packet += import_bytes::End();
  dir.WriteFile(std::string(import_setup::kInbound) + "/big.pkt", packet);

  TestRun().Import(config);

  const std::vector<std::vector<std::string>> bodies =
      MailInBodies(ReadProgramFile(dir, "MAIL.IN"));
  ASSERT_EQ(bodies.size(), expected.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    EXPECT_EQ(bodies[i], expected[i]);
  }
}

}  // namespace
