/*
 * Checks the packet format from both sides. The writing tests send headers and texts through a
 * ByteWriter into a file and compare its bytes; the reading tests put handmade bytes into a file
 * and walk it with a PacketReader: find a message, read its header or the whole message, then take
 * the text line by line or byte by byte. The fixture supplies the work directory, the settings and
 * a virtual clock, so the dates written are known beforehand. Many cases place a line, a header or
 * a kludge block across the end of the reader's buffer, where the result must be the same as
 * inside it.
 */
#include "mail/packet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <span>
#include <string>

#include "config/config_store.h"
#include "mail/packet_reader.h"
#include "mail/packet_shape.h"
#include "mail/run_charsets.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/machine.h"
#include "support/work_dir.h"

namespace {

// The line starts out filled, so a reader that appended to it or left it alone on an empty text
// would be noticed. How the line ended comes back through `end`.
std::string FirstTextLine(PacketReader& packet, LineEnd& end) {
  std::string line = "left from before";
  end = packet.ReadFirstTextLine(line);
  return line;
}

// AppendMsgidSerial adds to the string it is given, so starting from an empty one yields the
// serial alone.
std::string MsgidSerial() {
  std::string serial;
  AppendMsgidSerial(serial);
  return serial;
}

// Bytes of a hex dump fixture: hex pairs, "quoted text", # comments.
std::string FromHexDump(std::string_view dump) {
  std::string bytes;
  std::size_t i = 0;
  while (i < dump.size()) {
    const char c = dump[i];
    if (c == '#') {
      while (i < dump.size() && dump[i] != '\n') ++i;
    } else if (c == '"') {
      // Quoted text is copied as it stands, without escapes, and each quote must be closed in the
      // fixture, since the search for the closing one is not checked.
      const std::size_t close = dump.find('"', i + 1);
      bytes += dump.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      // Two characters are taken at a time, so the digits of a pair must stand together: "48 65"
      // gives the bytes of "He".
      bytes.push_back(static_cast<char>(std::stoi(std::string(dump.substr(i, 2)), nullptr, 16)));
      i += 2;
    } else {
      // Blanks and line breaks only separate the pairs and add no byte.
      ++i;
    }
  }
  return bytes;
}

std::string Word16(unsigned value) {
  // Words lie in the packet low byte first: 280 is 0118h and becomes 18h 01h.
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The settings describe the sending side, 2:280/100.7 writing to 2:280/1.0. Tests that read a
// packet header and expect it to be accepted call BecomeReceiver first or address the packet to
// suit the settings they use.
class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    // The expected dates in the tests below, such as "01 Jan 96  09:05:07", rest on this moment,
    // so changing it means changing them and the hex fixture too.
    UseVirtualClock({1996, 1, 1, 9, 5, 7});
    settings_.OrigZone = 2;
    settings_.OrigNet = 280;
    settings_.OrigNode = 100;
    settings_.OrigPoint = 7;
    settings_.DestZone = 2;
    settings_.DestNet = 280;
    settings_.DestNode = 1;
    settings_.DestPoint = 0;
  }
  void TearDown() override { ResetMachine(); }

  // Settings as the receiving node 2:280/1.0 has them.
  void BecomeReceiver() {
    // Zone and net already agree with the destination, so only node and point have to change.
    settings_.OrigNode = 1;
    settings_.OrigPoint = 0;
  }

  // Runs `body` on a fresh packet and returns the file's bytes. The packet is closed before it is
  // read back, so that the string holds all that was written. The file is created in upper case
  // and read in lower case, so names must be found whatever their case.
  std::string Write(const std::function<void(ByteWriter&)>& body) {
    ByteWriter packet;
    packet.Create("OUT.PKT");
    body(packet);
    packet.Close();
    return dir_.ReadFile("out.pkt");
  }

  // The bytes replace whatever in.pkt held before, so a test can go through many inputs under one
  // name.
  void OpenInput(PacketReader& packet, std::string_view bytes) {
    dir_.WriteFile("in.pkt", bytes);
    packet.Open("IN.PKT");
  }

  ScopedWorkDir dir_;
  MainSettings settings_;
};

// A header addressed to 2:280/1.0, then `rest`.
std::string PacketTo(unsigned zone, unsigned net, unsigned node, unsigned point,
                     std::string_view rest = {}) {
  // Of the 58 bytes only the destination is filled in: node at 2, net at 22, zone at 36 and point
  // at 52. The rest stays zero, and the reader accepts such a header if the address is its own.
  std::string header(58, '\0');
  header.replace(2, 2, Word16(node));
  header.replace(22, 2, Word16(net));
  header.replace(36, 2, Word16(zone));
  header.replace(52, 2, Word16(point));
  return header + std::string(rest);
}

// A packed message's bytes after its 02h 00h type word.
std::string MessageBody(std::string_view to, std::string_view from, std::string_view subject,
                        std::string_view text) {
  // Twelve bytes stand for the six words between the type word and the date. 11h is neither 02h
  // nor 00h, so none of them can look like a type word or a text's end.
  std::string bytes(12, '\x11');
  // The date is 19 characters and fills its 20-byte field with the zero. The zeros are added as
  // single characters because one inside a plain literal would cut the literal short when it
  // becomes a string.
  bytes += std::string("01 Jan 96  09:05:07") + '\0';
  bytes += std::string(to) + '\0' + std::string(from) + '\0' + std::string(subject) + '\0';
  return bytes + std::string(text) + '\0';
}

TEST_F(PacketTest, WriterMatchesTheHandMadePacket) {
  const std::string written = Write([this](ByteWriter& packet) {
    WritePacketHeader(packet, settings_);
    WriteMessageHeader(packet, settings_, 5, 281, "Hans Muster", "DL1ABC", "Test");
    // The length is given so that the final zero, which ends the message's text, is written as the
    // seventh byte.
    packet.Write(std::string_view("Hello\r\0", 7));
    EndPacket(packet);
  });
  EXPECT_EQ(written, FromHexDump(ReadFixture("packet/one_message.hex")));
}

TEST_F(PacketTest, HeaderTextsAreCutToTheirFields) {
  const std::string to(40, 't');
  const std::string from(36, 'f');
  const std::string subject(79, 's');
  const std::string written = Write([this](ByteWriter& packet) {
    WriteMessageHeader(packet, settings_, 5, 281, std::string(40, 't'), std::string(36, 'f'),
                       std::string(79, 's'));
  });
  // The texts start at 34: the type word and six more words make 14 bytes, the date with its zero
  // another 20.
  const std::string texts = written.substr(14 + 20);
  // The texts of 40, 36 and 79 characters come out as 35, 35 and 71, each followed by its zero, so
  // they fill at most 36, 36 and 72 bytes.
  EXPECT_EQ(texts,
            to.substr(0, 35) + '\0' + from.substr(0, 35) + '\0' + subject.substr(0, 71) + '\0');

  // Texts of just the greatest length pass uncut, and an empty one still leaves its zero, without
  // which the subject would be read as the sender.
  const std::string exact = Write([this](ByteWriter& packet) {
    WriteMessageHeader(packet, settings_, 5, 281, std::string(35, 't'), "", std::string(71, 's'));
  });
  EXPECT_EQ(exact.substr(34), std::string(35, 't') + '\0' + '\0' + std::string(71, 's') + '\0');
}

// Type 2, our node and net, the destination's, attribute and cost 0, the
// clock's date, then the texts, each cut to its field and zero-ended.
TEST_F(PacketTest, PackedMessageHeaderWritten) {
  struct Case {
    const char* what;
    Word node, net;
    std::string to, from, subject;
    std::string texts;  // the bytes behind the date
  };
  using namespace std::string_literals;
  // The s suffix keeps the zeros inside the literals. A zero byte in a text has to become a blank,
  // because it would otherwise end the field early and push the rest into the next one: "a\0b"
  // must arrive as "a b".
  const Case cases[] = {
      {"netmail", 5, 281, "Hans Muster", "DL1ABC", "Test", "Hans Muster\0DL1ABC\0Test\0"s},
      {"echomail to the uplink", 1, 280, "All", "John Miller", "", "All\0John Miller\0\0"s},
      {"empty texts", 0, 0, "", "", "", "\0\0\0"s},
      {"a zero byte goes as a blank", 1, 280, "a\0b"s, "c\0"s, "\0d"s, "a b\0c \0 d\0"s},
      {"texts cut to 35, 35 and 71", 1, 280, std::string(36, 't'), std::string(40, 'f'),
       std::string(79, 's'),
       std::string(35, 't') + '\0' + std::string(35, 'f') + '\0' + std::string(71, 's') + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = Write([&](ByteWriter& packet) {
      WriteMessageHeader(packet, settings_, c.node, c.net, c.to, c.from, c.subject);
    });
    // Nodes and nets alternate: after the type come our node 100, the destination's node, our net
    // 280 and the destination's net, then two zero words.
    const std::string expected = Word16(2) + Word16(100) + Word16(c.node) + Word16(280) +
                                 Word16(c.net) + Word16(0) + Word16(0) + "01 Jan 96  09:05:07" +
                                 '\0' + c.texts;
    EXPECT_EQ(written, expected);
  }
}

TEST_F(PacketTest, ReaderTakesTheHandMadePacket) {
  BecomeReceiver();
  PacketReader packet;
  OpenInput(packet, FromHexDump(ReadFixture("packet/one_message.hex")));
  // The packet is ours by its own header, addressed to 2:280/1.0, although the message inside was
  // written for node 5 of net 281.
  ASSERT_TRUE(packet.ReadPacketHeader(settings_));
  ASSERT_TRUE(packet.FindNextMessage());
  PackedMessage header;
  packet.ReadMessageHeader(header);
  EXPECT_EQ(header.MsgDate, "01 Jan 96  09:05:07");
  EXPECT_EQ(header.MsgTo, "Hans Muster");
  EXPECT_EQ(header.MsgFrom, "DL1ABC");
  EXPECT_EQ(header.MsgSubject, "Test");
  LineEnd end{};
  EXPECT_EQ(FirstTextLine(packet, end), "Hello");
  EXPECT_EQ(end, LineEnd::kCr);
  // The CR ended the line but not the text, so the text's zero is still there to be read. After it
  // only the closing zero word is left, and the search finds no message.
  EXPECT_EQ(packet.ReadTextByte(), 0);
  EXPECT_FALSE(packet.FindNextMessage());
}

TEST_F(PacketTest, JanuaryIsMonthZero) {
  const std::string header =
      Write([this](ByteWriter& packet) { WritePacketHeader(packet, settings_); });
  ASSERT_EQ(header.size(), 58u);
  // Bytes 4 to 9 hold the year in full, the month counted from 0 and the day counted from 1.
  EXPECT_EQ(header.substr(4, 6), Word16(1996) + Word16(0) + Word16(1));
  SetVirtualDateTime({2026, 12, 31, 23, 59, 58});
  const std::string december =
      Write([this](ByteWriter& packet) { WritePacketHeader(packet, settings_); });
  // All six date words, down to the second: December is 11, while the day stays 31.
  EXPECT_EQ(december.substr(4, 12),
            Word16(2026) + Word16(11) + Word16(31) + Word16(23) + Word16(59) + Word16(58));
}

// Each message carries the second it was written in, whatever came before.
TEST_F(PacketTest, MessageDateFollowsTheClock) {
  const auto date_written = [this] {
    const std::string header = Write([this](ByteWriter& packet) {
      WriteMessageHeader(packet, settings_, 1, 280, "To", "From", "S");
    });
    // The 20 bytes after the seven leading words are the date with its zero.
    return header.substr(14, 20);
  };
  const std::string first = date_written();
  EXPECT_EQ(first, std::string("01 Jan 96  09:05:07") + '\0');
  SetVirtualDateTime({1996, 1, 1, 9, 5, 8});
  EXPECT_EQ(date_written(), std::string("01 Jan 96  09:05:08") + '\0');
  SetVirtualDateTime({2026, 12, 31, 23, 59, 58});
  EXPECT_EQ(date_written(), std::string("31 Dec 26  23:59:58") + '\0');
  // Setting the clock back must bring the first date back too, which a writer that renewed its
  // date only when time moves on would fail.
  SetVirtualDateTime({1996, 1, 1, 9, 5, 7});
  EXPECT_EQ(date_written(), first);
}

TEST_F(PacketTest, OnlyAPacketForOurOwnAddressIsOurs) {
  BecomeReceiver();
  struct Case {
    std::string name;
    std::string bytes;
    bool ours;
  };
  // Each foreign address differs from 2:280/1.0 in one part, so a comparison missing from
  // ReadPacketHeader shows as one named case. The short header lacks only its last byte and still
  // holds the whole address, yet is refused.
  const Case cases[] = {
      {"our address", PacketTo(2, 280, 1, 0), true},
      {"another node", PacketTo(2, 280, 2, 0), false},
      {"another net", PacketTo(2, 281, 1, 0), false},
      {"another zone", PacketTo(1, 280, 1, 0), false},
      {"another point", PacketTo(2, 280, 1, 3), false},
      {"header cut short", PacketTo(2, 280, 1, 0).substr(0, 57), false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketReader packet;
    OpenInput(packet, c.bytes);
    EXPECT_EQ(packet.ReadPacketHeader(settings_), c.ours);
    packet.Close();
  }
}

TEST_F(PacketTest, HeaderTextsAtTheirLimits) {
  const std::string to35(35, 'T');
  const std::string to37 = std::string(36, 'U') + "V";
  const std::string long_subject = std::string(79, 'S') + "Rest";
  // 35 characters and a zero fill the 36 bytes of the to text exactly, so nothing spills into the
  // from text.
  std::string bytes = "\x02" + std::string(1, '\0') + MessageBody(to35, "From \xE1 ", "Subj ", "A");
  // Here the fields shift by one: the 36 U's are the to text, "V" the from text, the intended
  // sender the subject, and the intended subject the start of the text.
  bytes += std::string("\x02\0", 2) + std::string(12, '\x11') + std::string(20, '\0') + to37 +
           '\0' + "Sender  \x7F" + '\0' + long_subject + "\rmore" + '\0';
  PacketReader packet;
  OpenInput(packet, bytes);

  PackedMessage header;
  ASSERT_TRUE(packet.FindNextMessage());
  packet.ReadMessageHeader(header);
  EXPECT_EQ(header.MsgTo, to35);
  // The names are trimmed once their charset is known; a last letter stays.
  NameTailInPlace(header.MsgFrom);
  EXPECT_EQ(header.MsgFrom, "From \xE1");
  // The reader leaves blanks at the end of the subject as they are.
  EXPECT_EQ(header.MsgSubject, "Subj ");

  // A to text without its zero within 36 bytes: the 37th byte starts the
  // from text. A subject without a zero in 79 bytes: the text follows.
  ASSERT_TRUE(packet.FindNextMessage());
  packet.ReadMessageHeader(header);
  // Twenty zero bytes in the date field give an empty date, and the to text still starts behind
  // all twenty.
  EXPECT_EQ(header.MsgDate, "");
  EXPECT_EQ(header.MsgTo, std::string(36, 'U'));
  EXPECT_EQ(header.MsgFrom, "V");
  EXPECT_EQ(header.MsgSubject, "Sender  \x7F");
  LineEnd end{};
  EXPECT_EQ(FirstTextLine(packet, end), std::string(long_subject.substr(0, 79)) + "Rest");
  EXPECT_EQ(end, LineEnd::kCr);

  // The next packed message read fresh: subject capped at 79.
  std::string capped = "\x02" + std::string(1, '\0') + std::string(12, '\x11') +
                       std::string(20, 'd') + "To" + '\0' + "Fr" + '\0' + long_subject + "\r" +
                       '\0';
  PacketReader second;
  OpenInput(second, capped);
  ASSERT_TRUE(second.FindNextMessage());
  second.ReadMessageHeader(header);
  // A date field without a zero is taken at its full 20 characters, and the to text follows at
  // once.
  EXPECT_EQ(header.MsgDate, std::string(20, 'd'));
  EXPECT_EQ(header.MsgSubject, std::string(79, 'S'));
  // The 80th character of the subject is already text, so "Rest" is the first line.
  EXPECT_EQ(FirstTextLine(second, end), "Rest");
  EXPECT_EQ(end, LineEnd::kCr);
}

TEST_F(PacketTest, ScanSkipsGarbageAndTakesAStrayPair) {
  // 02h 02h 00h: the second 02h is consumed as the byte after the first and
  // starts no pair, so the scan goes on to the stray 02h 00h that follows.
  const std::string garbage = std::string("\x05\x02\x02\x00\x07", 5);
  const std::string stray = std::string("\x02\x00", 2) + "junk";
  PacketReader packet;
  // After A's text the scan meets 05h, the pair 02h 02h, then 00h 07h, then 02h 01h, and stops
  // first at the 02h 00h before "junk".
  OpenInput(packet, std::string("\x02\x00", 2) + MessageBody("A", "B", "C", "one") + garbage +
                        "\x02\x01" + stray + std::string("\x02\x00", 2) +
                        MessageBody("D", "E", "F", "two\r\nsecond") + std::string(2, '\0'));
  PackedMessage header;
  ASSERT_TRUE(packet.FindNextMessage());
  packet.ReadMessageHeader(header);
  EXPECT_EQ(header.MsgTo, "A");
  ASSERT_TRUE(packet.FindNextMessage());  // the stray pair
  // Reading 'j' shows where the scan stopped; had the second 02h begun a pair, the next byte would
  // be 07h. A 02h 00h is reported whatever follows it.
  EXPECT_EQ(packet.ReadTextByte(), 'j');
  ASSERT_TRUE(packet.FindNextMessage());
  packet.ReadMessageHeader(header);
  EXPECT_EQ(header.MsgTo, "D");
  LineEnd end{};
  EXPECT_EQ(FirstTextLine(packet, end), "two");
  EXPECT_EQ(end, LineEnd::kCr);
  // The LF after the CR was taken with the line, so the second line begins at once.
  EXPECT_EQ(packet.ReadTextByte(), 's');
  EXPECT_FALSE(packet.FindNextMessage());
}

// Each case reads `start` bytes first, then the line, then one byte more.
TEST_F(PacketTest, FirstTextLine) {
  constexpr std::size_t kBuffer = kFileBufferSize;
  const std::string full(255, 'x');
  struct Case {
    std::string name;
    std::size_t start;
    std::string text;
    std::string line;
    LineEnd end;
    int next;
  };
  // A line holds at most 255 characters. With just 255, the byte after them decides: CR gives kCr,
  // the text's zero gives kTextEnd, and anything else gives kFull and stays unread. When the line
  // ends with the buffer, that byte has to come from the next one. A CR takes a following LF
  // along, but leaves a following zero for the next read, hence 0 after "ab\r" and -1 after "ab".
  const Case cases[] = {
      {"CR LF", 0, "ab\r\nc", "ab", LineEnd::kCr, 'c'},
      {"CR alone", 0, "ab\rc", "ab", LineEnd::kCr, 'c'},
      {"CR then end of text", 0, "ab\r", "ab", LineEnd::kCr, 0},
      {"zero ends the text", 0, "ab", "ab", LineEnd::kTextEnd, -1},
      {"empty text", 0, "", "", LineEnd::kTextEnd, -1},
      {"255 characters and CR", 0, full + "\r\ny", full, LineEnd::kCr, 'y'},
      {"255 characters and zero", 0, full, full, LineEnd::kTextEnd, -1},
      {"long line stops full", 0, full + "zz\ry", full, LineEnd::kFull, 'z'},
      {"line across buffers", kBuffer - 100, std::string(kBuffer - 100, 'p') + full + "\ry", full,
       LineEnd::kCr, 'y'},
      {"full at the buffer's end, CR after", kBuffer - 255,
       std::string(kBuffer - 255, 'p') + full + "\ry", full, LineEnd::kCr, 'y'},
      {"full at the buffer's end, more after", kBuffer - 255,
       std::string(kBuffer - 255, 'p') + full + "zy", full, LineEnd::kFull, 'z'},
      {"LF in the next buffer", kBuffer - 4, std::string(kBuffer - 1, 'x') + "\r\ny", "xxx",
       LineEnd::kCr, 'y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketReader packet;
    OpenInput(packet, c.text + '\0');
    // The file holds only the text, so `start` also counts from the start of the first buffer.
    // With kBuffer - 4 bytes read, three x's and the CR are left in it, and the LF comes with the
    // next.
    for (std::size_t i = 0; i < c.start; ++i) packet.ReadTextByte();
    LineEnd end{};
    EXPECT_EQ(FirstTextLine(packet, end), c.line);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(packet.ReadTextByte(), c.next);
    packet.Close();
  }
}

// A line left unread after 255 characters is passed over to its end.
TEST_F(PacketTest, RestOfALongLineIsSkipped) {
  constexpr std::size_t kBuffer = kFileBufferSize;
  struct Case {
    std::string name;
    std::string text;
    LineEnd end;
    int next;
  };
  // The first read takes 255 characters, so 300 leave 45 to pass over. With kBuffer - 1 characters
  // the CR is the buffer's last byte and its LF the next buffer's first.
  const Case cases[] = {
      {"CR LF", std::string(300, 'x') + "\r\ny", LineEnd::kCr, 'y'},
      {"CR across buffers", std::string(kBuffer + 10, 'x') + "\ry", LineEnd::kCr, 'y'},
      {"LF in the next buffer", std::string(kBuffer - 1, 'x') + "\r\ny", LineEnd::kCr, 'y'},
      {"zero in the next buffer", std::string(kBuffer, 'x'), LineEnd::kTextEnd, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketReader packet;
    OpenInput(packet, c.text + '\0');
    LineEnd end{};
    EXPECT_EQ(FirstTextLine(packet, end), std::string(255, 'x'));
    // Only a line that stopped full has a rest; after kCr, SkipRestOfLine would go on into the
    // following line.
    ASSERT_EQ(end, LineEnd::kFull);
    EXPECT_EQ(packet.SkipRestOfLine(), c.end);
    EXPECT_EQ(packet.ReadTextByte(), c.next);
    packet.Close();
  }
}

// A message read whole: its header, and its first line, of which only text
// goes on past 255 characters; the rest of an AREA line or a kludge is no
// text and is passed over.
TEST_F(PacketTest, MessageValueHoldsHeaderAndFirstLine) {
  const std::string full(255, 'x');
  // The AREA line and the kludge are built to exactly 255 characters, 5 + 250 and 6 + 249, so that
  // the "more" put behind them is just what lies beyond the limit.
  const std::string area = "AREA:" + std::string(250, 'A');
  const std::string kludge = "\x01INTL " + std::string(249, 'k');
  struct Case {
    std::string name;
    std::string text;
    std::string line;
    LineEnd end;
    bool is_echo;
    bool is_text;
    int next;
  };
  // For the long AREA line and kludge, FirstLineEnd tells how the skipped rest ended, not that the
  // line was full. A long text line stays kFull with 'y' next, so the caller can go on reading it.
  const Case cases[] = {
      {"an AREA line", "AREA:HAMRADIO\rHi", "AREA:HAMRADIO", LineEnd::kCr, true, false, 'H'},
      {"a kludge", "\x01INTL 1 2\rHi", "\x01INTL 1 2", LineEnd::kCr, false, false, 'H'},
      {"a text line", "Hello\r\nHi", "Hello", LineEnd::kCr, false, true, 'H'},
      {"the whole text", "Hello", "Hello", LineEnd::kTextEnd, false, true, -1},
      {"a long text line goes on", full + "yz\rHi", full, LineEnd::kFull, false, true, 'y'},
      {"a long AREA line is passed over", area + "more\rHi", area, LineEnd::kCr, true, false, 'H'},
      {"a long kludge to the text's end", kludge + "more", kludge, LineEnd::kTextEnd, false, false,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketReader packet;
    OpenInput(packet, std::string("\x02\x00", 2) + MessageBody("To", "From", "Subj", c.text));
    ASSERT_TRUE(packet.FindNextMessage());
    PackedMessage message;
    message.FirstLine = "left from before";
    RunCharsets charsets;
    packet.ReadMessage(message, charsets);
    EXPECT_EQ(message.MsgDate, "01 Jan 96  09:05:07");
    EXPECT_EQ(message.MsgTo, "To");
    EXPECT_EQ(message.MsgFrom, "From");
    EXPECT_EQ(message.MsgSubject, "Subj");
    EXPECT_EQ(message.FirstLine, c.line);
    EXPECT_EQ(message.FirstLineEnd, c.end);
    EXPECT_EQ(message.TextEnded(), c.end == LineEnd::kTextEnd);
    EXPECT_EQ(message.IsEcho(), c.is_echo);
    EXPECT_EQ(message.FirstLineIsText(), c.is_text);
    EXPECT_EQ(packet.ReadTextByte(), c.next);
    packet.Close();
  }
}

// The kludge lines after a first line that is no text are looked at where
// they stand, and the charset they declare is found; they are still in the
// reader, the text after them next. A block no real message has stops at
// 16 KiB.
TEST_F(PacketTest, LeadingKludgesAndTheCharsetTheyDeclare) {
  // More than 17 KiB of kludges, so the limit of 16 KiB falls inside the block and the CHRS line
  // added behind it is never reached.
  std::string many;
  while (many.size() < 17 * 1024) many += "\x01Via 2:280/1 @20260101.120000\r";
  struct Case {
    std::string name;
    std::string text;
    std::string kludges;
    std::string charset;  // empty: none declared
    int next;
  };
  // Literals are split after \x01 where a C follows, because C would be taken as another hex digit
  // of the escape. A charset declared in the first line counts although that line is not among the
  // leading kludges. Keywords match in either case, the charset's name is kept as written, and
  // CHRS goes before CODEPAGE whatever their order. A kludge without its CR is kept in the block
  // but declares nothing.
  const Case cases[] = {
      {"after an AREA line",
       "AREA:X\r\x01MSGID: 1 2\r\x01"
       "CHRS: LATIN-1 2\rText",
       "\x01MSGID: 1 2\r\x01"
       "CHRS: LATIN-1 2\r",
       "LATIN-1", 'T'},
      {"in the first line",
       "\x01"
       "CHRS: UTF-8 4\r\x01PID: X\rText",
       "\x01PID: X\r", "UTF-8", 'T'},
      {"CHRS wins over an earlier CODEPAGE",
       "AREA:X\r\x01"
       "CODEPAGE: 866\r\x01"
       "chrs: koi8-r 2\rText",
       "\x01"
       "CODEPAGE: 866\r\x01"
       "chrs: koi8-r 2\r",
       "koi8-r", 'T'},
      {"an LF after a kludge's CR is text",
       "AREA:X\r\x01"
       "CHRS: CP850 2\r\nText",
       "\x01"
       "CHRS: CP850 2\r",
       "CP850", '\n'},
      {"a kludge after the text counts not",
       "AREA:X\rText\r\x01"
       "CHRS: CP850 2\r",
       "", "", 'T'},
      {"a first line that is text reads none",
       "Hi\r\x01"
       "CHRS: CP850 2\r",
       "", "", 1},
      {"a kludge cut off by the text's end",
       "AREA:X\r\x01"
       "CHRS: CP8",
       "\x01"
       "CHRS: CP8",
       "", 0},
      {"a hostile block stops at 16 KiB",
       "AREA:X\r" + many +
           "\x01"
           "CHRS: CP850 2\r",
       many.substr(0, 16 * 1024), "", many[16 * 1024]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketReader packet;
    OpenInput(packet, std::string("\x02\x00", 2) + MessageBody("To", "From", "Subj", c.text));
    ASSERT_TRUE(packet.FindNextMessage());
    PackedMessage message;
    RunCharsets charsets;
    packet.ReadMessage(message, charsets);
    EXPECT_EQ(message.LeadingKludges, c.kludges);
    EXPECT_EQ(message.Charset ? message.Charset->name : "", c.charset);
    EXPECT_EQ(message.Converter != nullptr, !c.charset.empty());
    std::string unread;
    // As many bytes as the block has are read again, which shows that ReadMessage looked at it
    // without using it up.
    while (unread.size() < c.kludges.size()) {
      unread.push_back(static_cast<char>(packet.ReadTextByte()));
    }
    EXPECT_EQ(unread, c.kludges);
    EXPECT_EQ(packet.ReadTextByte(), c.next);
    packet.Close();
  }
}

// A kludge block that the reader's buffer ends inside, at every place from
// the message's start to past the block, is looked at whole; the bytes the
// buffer moved are read once, and the packet's shape sees each of them once.
TEST_F(PacketTest, LeadingKludgesAcrossTheBufferEnd) {
  const std::string kludges =
      "\x01MSGID: 2:280/1 1234abcd\r\x01PID: X\r\x01"
      "CHRS: LATIN-1 2\r";
  const std::string message =
      std::string("\x02\x00", 2) + MessageBody("To", "From", "Subj", "AREA:X\r" + kludges + "T");
  // before_end is how much of the message still fits into the first buffer: 1 leaves the 02h there
  // and puts the 00h into the next.
  for (std::size_t before_end = 1; before_end <= message.size(); ++before_end) {
    SCOPED_TRACE(before_end);
    // A header and a first message that fill the buffer up to there.
    std::string filler = PacketTo(2, 280, 1, 0, std::string("\x02\x00", 2));
    filler += MessageBody("A", "B", "C", "");
    // The x's go in before the zero that ends the first message's text, and bring the filler to
    // kFileBufferSize - before_end bytes.
    filler.insert(filler.size() - 1, kFileBufferSize - before_end - filler.size(), 'x');
    PacketReader packet;
    OpenInput(packet, filler + message + std::string("\0\0", 2));
    packet.ReadPacketHeader(settings_);
    PackedMessage read;
    RunCharsets charsets;
    ASSERT_TRUE(packet.FindNextMessage());
    packet.ReadMessage(read, charsets);
    ASSERT_TRUE(packet.FindNextMessage());
    packet.ReadMessage(read, charsets);
    EXPECT_EQ(read.FirstLine, "AREA:X");
    EXPECT_EQ(read.LeadingKludges, kludges);
    EXPECT_EQ(read.Charset ? read.Charset->name : "", "LATIN-1");
    // Behind the kludges only "T" and the text's zero remain, hence the 2: the reader must stand
    // at the first kludge byte, however far it looked ahead.
    EXPECT_EQ(packet.Position(),
              static_cast<std::int64_t>(filler.size() + message.size() - kludges.size() - 2));
    std::string rest;
    for (int b = packet.ReadTextByte(); b > 0; b = packet.ReadTextByte()) {
      rest.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(rest, kludges + "T");
    EXPECT_FALSE(packet.FindNextMessage());
    // Asked only after the search has run to the end of the file, since a packet is whole only
    // once its closing word has been seen. A byte counted twice or missed when the buffer moved
    // would spoil the answer.
    EXPECT_TRUE(packet.Whole());
    packet.Close();
  }
}

// The fixed part of a message's header read whole from the buffer, or across
// its end at every place, gives the same header.
TEST_F(PacketTest, MessageHeaderAcrossTheBufferEnd) {
  const std::string message = std::string("\x02\x00", 2) + MessageBody("To", "From", "Subj", "");
  // The fixed part with its type word is 34 bytes long. 0 starts the message in the next buffer,
  // 34 ends the fixed part with the buffer, and 40 reaches into the from text. The x's before it
  // hold no 02h, so the search passes over them.
  for (std::size_t before_end = 0; before_end <= 40; ++before_end) {
    SCOPED_TRACE(before_end);
    PacketReader packet;
    OpenInput(packet, std::string(kFileBufferSize - before_end, 'x') + message);
    ASSERT_TRUE(packet.FindNextMessage());
    PackedMessage header;
    packet.ReadMessageHeader(header);
    EXPECT_EQ(header.MsgDate, "01 Jan 96  09:05:07");
    EXPECT_EQ(header.MsgTo, "To");
    EXPECT_EQ(header.MsgFrom, "From");
    EXPECT_EQ(header.MsgSubject, "Subj");
    packet.Close();
  }
}

TEST_F(PacketTest, PacketCutOffEndsAtTheEndOfTheFile) {
  // A cut inside the header keeps what was read; a text without its zero
  // ends at the end of the file; a huge text without CR or zero is read
  // without keeping it.
  PacketReader packet;
  // Only 9 of the date's 20 bytes are there. They are kept as the date, the texts after it come
  // out empty, and reads beyond give -1.
  OpenInput(packet, std::string("\x02\x00", 2) + std::string(12, '\x11') + "01 Jan 96");
  PackedMessage header;
  ASSERT_TRUE(packet.FindNextMessage());
  packet.ReadMessageHeader(header);
  EXPECT_EQ(header.MsgDate, "01 Jan 96");
  EXPECT_EQ(header.MsgTo, "");
  LineEnd end{};
  EXPECT_EQ(FirstTextLine(packet, end), "");
  EXPECT_EQ(end, LineEnd::kTextEnd);
  EXPECT_EQ(packet.ReadTextByte(), -1);
  EXPECT_FALSE(packet.FindNextMessage());
  packet.Close();

  std::string body = MessageBody("A", "B", "C", "");
  // Without its zero the text runs on into the three million 1Ah bytes, which count as ordinary
  // characters and not as an end of file.
  body.pop_back();
  PacketReader huge;
  OpenInput(huge, std::string("\x02\x00", 2) + body + std::string(3'000'000, '\x1A'));
  ASSERT_TRUE(huge.FindNextMessage());
  huge.ReadMessageHeader(header);
  EXPECT_EQ(header.MsgSubject, "C");
  EXPECT_EQ(FirstTextLine(huge, end), std::string(255, '\x1A'));
  EXPECT_EQ(end, LineEnd::kFull);
  // The end of the file ends a text just as its zero would.
  EXPECT_EQ(huge.SkipRestOfLine(), LineEnd::kTextEnd);
  EXPECT_FALSE(huge.FindNextMessage());
}

// Only whole packed messages and the closing zero word, and nothing after
// it, make a whole packet; every other byte would be passed over unread.
// The shape is learnt from the bytes as they are read, in whatever pieces
// the reader's buffer ends cut them: fed whole, split at any place, byte by
// byte, and through the reader itself reading the packet to its end.
TEST_F(PacketTest, PacketIsWholeOnlyWithWholeMessagesAndTheClosingWord) {
  const std::string type("\x02\x00", 2);
  const std::string first = type + MessageBody("A", "B", "C", "one\r");
  const std::string second = type + MessageBody("D", "E", "F", "two\rsecond\r");
  const std::string end(2, '\0');
  const std::string header = PacketTo(2, 280, 1, 0);
  struct Case {
    std::string name;
    std::string bytes;
    bool whole;
  };
  // The reader passes over garbage and cut ends without complaint, so Whole is what tells these
  // packets from good ones. Even one extra zero between two messages, or a second closing word,
  // makes the answer false.
  const Case cases[] = {
      {"two messages", header + first + second + end, true},
      {"no message", header + end, true},
      {"empty fields and text", header + type + MessageBody("", "", "", "") + end, true},
      {"message across the buffer end",
       header + type + MessageBody("A", "B", "C", std::string(kFileBufferSize, 'x')) + end, true},
      {"garbage between messages", header + first + "\x07junk" + second + end, false},
      {"a stray zero between messages", header + first + '\0' + second + end, false},
      {"cut off inside a header", header + first + second.substr(0, 20), false},
      {"cut off inside the fixed fields", header + first + type + std::string(4, '\0'), false},
      {"cut off inside a text", header + first + second.substr(0, second.size() - 3), false},
      {"no closing word", header + first + second, false},
      {"half a closing word", header + first + second + '\0', false},
      {"bytes after the closing word", header + first + second + end + "x", false},
      {"a second closing word", header + first + second + end + end, false},
      {"header cut short", header.substr(0, 40), false},
  };
  const auto shape_of = [](std::span<const std::uint8_t> bytes, std::size_t split, bool bytewise) {
    PacketShape shape;
    shape.Reset();
    if (bytewise) {
      for (std::size_t i = 0; i < bytes.size(); ++i) shape.Saw(bytes.subspan(i, 1));
    } else {
      // A split at 0 or at the full size makes one piece empty, so Saw must take an empty span
      // without changing its state.
      shape.Saw(bytes.first(split));
      shape.Saw(bytes.subspan(split));
    }
    return shape.Whole();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    // Small packets are split at every place; the one larger than a buffer only at each 997th
    // byte, which keeps the number of runs over it low.
    const std::size_t step = bytes.size() > 1000 ? 997 : 1;
    for (std::size_t split = 0; split <= bytes.size(); split += step) {
      ASSERT_EQ(shape_of(bytes, split, false), c.whole) << "split at " << split;
    }
    if (bytes.size() < 1000) {
      EXPECT_EQ(shape_of(bytes, 0, true), c.whole) << "byte by byte";
    }

    dir_.WriteFile("in.pkt", c.bytes);
    PacketReader reader;
    ASSERT_TRUE(reader.TryOpen(DirectoryHandle(""), "in.pkt"));
    // The result is left aside because the packet with a short header is refused here, and the
    // loop must still run to the end before Whole is asked.
    reader.ReadPacketHeader(settings_);
    RunCharsets charsets;
    PackedMessage message;
    while (reader.FindNextMessage()) reader.ReadMessage(message, charsets);
    EXPECT_EQ(reader.Whole(), c.whole) << "read by the reader";
  }
}

TEST_F(PacketTest, MsgidSerialIsEightLettersAToY) {
  RandSeed(1);
  bool seen[25] = {};
  // 400 serials give 3200 letters, about 128 for each of the 25, so a letter left out points to a
  // wrong range and not to chance. The fixed seed makes the run repeatable.
  for (int i = 0; i < 400; ++i) {
    const std::string serial = MsgidSerial();
    ASSERT_EQ(serial.size(), 8u);
    for (char c : serial) {
      // These two checks also keep the index below within the 25 entries of `seen`: 'a' is 0 and
      // 'y' is 24.
      ASSERT_GE(c, 'a');
      ASSERT_LE(c, 'y');
      seen[c - 'a'] = true;
    }
  }
  for (bool letter : seen) EXPECT_TRUE(letter);
  // The same seed must give the same serial, so its letters depend on nothing but the random
  // generator's state.
  RandSeed(9);
  const std::string first = MsgidSerial();
  RandSeed(9);
  EXPECT_EQ(MsgidSerial(), first);
}

}  // namespace
