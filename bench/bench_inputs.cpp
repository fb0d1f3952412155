/*
 * Writes the benchmark's input files from fixed texts and a seeded generator, and builds the
 * configuration that fits them. Each Write function opens an Output, adds one message after
 * another through the Put helpers, and reports the bytes and messages it wrote. Output counts
 * bytes as they go, and that count decides when a file with a target size is full. A file's random
 * draws share one Lcg passed by reference, so adding, dropping or reordering a draw changes what
 * follows it. Messages and configuration use the same user and echo tag tables, which keeps the
 * two in agreement.
 */
#include "bench_inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "config/config_store.h"

namespace {

constexpr unsigned kZone = kGatewayNode.zone, kNet = kGatewayNode.net, kNode = kGatewayNode.node;

const char* const kUserCalls[] = {"DL1ABC", "DK2XY", "DB5QQ", "DO1FOX", "DF3MM"};
const char* const kUserNames[] = {"Anna Becker", "Karl Huber", "Lena Vogt", "Tom Fuchs",
                                  "Mia Lorenz"};
const char* const kEchoTags[] = {"R34.ALLGEMEIN", "AMATEUR.RADIO", "PKT.NEWS"};

class Output {
 public:
  explicit Output(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) throw std::runtime_error("cannot create " + path);
  }
  // On disk before anything is timed, so that its write-back does not
  // compete with the conversion's own writes.
  ~Output() {
    // The order matters: fflush hands stdio's buffer to the kernel, fsync can only sync what the
    // kernel already has, and fileno needs the stream still open.
    std::fflush(file_);
    fsync(fileno(file_));
    std::fclose(file_);
  }
  void Put(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    written_ += static_cast<std::int64_t>(bytes.size());
  }
  void PutByte(unsigned value) {
    const char byte = static_cast<char>(value);
    Put(std::string_view(&byte, 1));
  }
  // Low byte first, whatever the host's byte order: 1996 is 0x07CC and goes out as CC 07. The
  // value must fit in 16 bits.
  void PutWord(unsigned value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    Put(std::string_view(bytes, 2));
  }
  std::int64_t written() const { return written_; }

 private:
  std::FILE* file_;
  std::int64_t written_ = 0;
};

// A cheap deterministic generator; the benchmark needs variety, not quality.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  // Returns 0 to range - 1, so range must not be zero. The state wraps at 32 bits, and the shift
  // drops its low eight bits, which repeat with short periods in a generator of this kind.
  std::uint32_t Next(std::uint32_t range) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % range;
  }

 private:
  std::uint32_t state_;
};

const char* const kWords[] = {"the",      "packet", "radio",   "gateway", "mail",    "antenna",
                              "contest",  "band",   "signal",  "report",  "meeting", "tonight",
                              "repeater", "node",   "station", "weather"};

// Stops at the first whole word that reaches the length, so a line can run over by up to eight
// characters: asking for 40 gives 40 to 48.
std::string Words(Lcg& random, std::size_t length) {
  std::string line;
  while (line.size() < length) {
    if (!line.empty()) line += ' ';
    // 16 is the size of kWords and has to change with it.
    line += kWords[random.Next(16)];
  }
  return line;
}

// A text line as people write them: mostly 40 to 79 characters, some empty
// lines between paragraphs, some lines beginning with "S" (which the import
// must tell from "SEEN-BY:"), and one in ten a whole paragraph of up to 400
// characters on one line, as many editors send it (the import wraps it).
std::string ProseLine(Lcg& random) {
  // Of the 20 values, 0 gives an empty line, 1 a line beginning with "So ", 2 and 3 a long
  // paragraph, and the other 16 an ordinary line.
  const std::uint32_t kind = random.Next(20);
  if (kind == 0) return {};
  if (kind == 1) return "So " + Words(random, 30 + random.Next(40));
  if (kind < 4) return Words(random, 100 + random.Next(300));
  return Words(random, 40 + random.Next(40));
}

void PutBody(Output& out, Lcg& random, int lines) {
  for (int i = 0; i < lines; ++i) out.Put(ProseLine(random) + "\n");
}

// Serial 13 gives the sender DH3BUL and the bulletin id 13_DB0XYZ, which the first routing line
// repeats after "$:".
void PutBulletin(Output& out, Lcg& random, int serial) {
  out.Put("SB ALL @ EU < DH" + std::to_string(serial % 10) + "BUL $" + std::to_string(serial) +
          "_DB0XYZ\n");
  out.Put("Club news number " + std::to_string(serial) + "\n");
  out.Put("R:961230/1200Z @:DB0XYZ.#BAY.DEU.EU #:" + std::to_string(serial) +
          " [Tarnstadt] $:" + std::to_string(serial) + "_DB0XYZ\n");
  out.Put("R:961230/1150Z @:DB0AAA.#BAY.DEU.EU #:77 [Elsewhere]\n\n");
  PutBody(out, random, 8 + static_cast<int>(random.Next(20)));
  out.Put("/EX\n");
}

void PutFidoMessage(Output& out, Lcg& random, int serial) {
  const int user = static_cast<int>(random.Next(5));
  out.Put(std::string("SP FIDO < ") + kUserCalls[user] + "\n");
  out.Put("Greetings " + std::to_string(serial) + "\n");
  if (serial % 2 == 0) {
    out.Put("@AREA:NETMAIL\n@TO:John Doe (2:280/200.5)\n");
  } else {
    out.Put(std::string("@area:") + kEchoTags[random.Next(3)] + "\n@TO:All\n");
  }
  PutBody(out, random, 5 + static_cast<int>(random.Next(15)));
  out.Put("/EX\n");
}

// Mail between packet users that FBB forwards all the same: no area takes it.
void PutPersonalMail(Output& out, Lcg& random, int serial) {
  out.Put(std::string("SP ") + kUserCalls[serial % 5] + " @ DB0XYZ < DH" +
          std::to_string(serial % 10) + "ABC $" + std::to_string(serial) + "_DB0AAA\n");
  out.Put("Re: meeting\n");
  out.Put("R:961230/1150Z @:DB0AAA.#BAY.DEU.EU #:" + std::to_string(serial) + " [Elsewhere]\n\n");
  PutBody(out, random, 3 + static_cast<int>(random.Next(8)));
  out.Put("/EX\n");
}

void PutServerRequest(Output& out, int serial) {
  out.Put(std::string("SP SERVER < ") + kUserCalls[serial % 5] + "\n");
  out.Put("userinfo arealist\n\n/EX\n");
}

}  // namespace

Configuration BenchConfiguration() {
  Configuration config;
  MainSettings& s = config.Settings;
  s.OrigZone = kZone;
  s.OrigNet = kNet;
  s.OrigNode = kNode;
  s.DestZone = kZone;
  s.DestNet = kNet;
  s.DestNode = kUplinkNode.node;
  // The gateway's own partner call; the BBS DB0XYZ signs its bulletins
  // with its own.
  s.BbsCall = "DB0GTW";
  s.HRoute = "DB0GTW.#BAY.DEU.EU";
  s.BbsLocation = "Tarnstadt";
  s.PktGetDir = "INBOUND";
  s.PktPutDir = "OUTBOUND";
  s.MailInDir = "FBBIMPORT";
  s.ExportDir = "FBBEXPORT";
  s.Origin = "Tarnstadt packet gateway";
  s.UucpGateMode = "0";
  s.FidoMailTo = "FIDO";
  // Entries are filled from index 1 on, here and for the areas; index 0 keeps its defaults. The
  // calls are those that sign the export file's mail, the names those that the inbound packets
  // address.
  for (int i = 0; i < 5; ++i) {
    config.Users[i + 1].UserCall = kUserCalls[i];
    config.Users[i + 1].UserRealname = kUserNames[i];
    config.Users[i + 1].HomeBBS = "DB0XYZ";
    config.Users[i + 1].PersonalMail = "1";
  }
  for (int i = 0; i < 3; ++i) config.FtoPAreas[i + 1].EchoTag = kEchoTags[i];
  // The generated bulletins go to ALL @ EU, which stands in both lists.
  config.PtoFAreas[1] = {"PKT.ALL", "ALL,DX", "EU,WW"};
  return config;
}

GeneratedInput WriteExportFile(const std::string& path, std::int64_t target_bytes) {
  Output out(path);
  Lcg random(12345);
  GeneratedInput result;
  // The size is checked only between messages, so the file ends with a whole message and usually
  // runs a little past the target. The seed is fixed, so a smaller file is the beginning of a
  // larger one.
  for (int serial = 1; out.written() < target_bytes; ++serial) {
    // 500 is also a multiple of 4, so this test has to come first. Apart from these, every 20
    // serials hold 5 messages to FIDO, 2 personal mails (serials ending in 3) and 13 bulletins.
    if (serial % 500 == 0) {
      PutServerRequest(out, serial);
    } else if (serial % 4 == 0) {
      PutFidoMessage(out, random, serial);
    } else if (serial % 10 == 3) {
      PutPersonalMail(out, random, serial);
    } else {
      PutBulletin(out, random, serial);
    }
    ++result.messages;
  }
  result.bytes = out.written();
  return result;
}

namespace {

// Header: from the uplink to the gateway.
void PutPacketHeader(Output& out) {
  // The whole header comes to 58 bytes: these 12 words, then 34 bytes more. Readers find its
  // fields by position, so nothing may be added or left out.
  const unsigned header[] = {kUplinkNode.node, kNode, 1996, 11, 30, 12, 0, 0, 1200, 2, kNet, kNet};
  for (unsigned word : header) out.PutWord(word);
  out.Put(std::string(10, '\0'));  // product, revision, password
  out.PutWord(kZone);
  out.PutWord(kZone);
  out.PutWord(0);
  // The explicit length keeps the zero bytes; without it the view would end at the first one and
  // be empty.
  out.Put(std::string_view("\x00\x01\x00\x00\x01\x00", 6));
  out.PutWord(kZone);
  out.PutWord(kZone);
  out.PutWord(0);
  out.PutWord(0);
  out.Put(std::string(4, '\0'));
}

// A packed message's header up to its text.
void PutMessageHeader(Output& out, const std::string& to, const std::string& from,
                      std::int64_t serial) {
  out.PutWord(2);
  // The zeros need their u suffix: a braced list in a range-for must have elements of a single
  // type.
  for (unsigned word : {kUplinkNode.node, kNode, kNet, kNet, 0u, 0u}) out.PutWord(word);
  // 19 characters and their closing zero make up the 20 bytes of the date field.
  out.Put(std::string_view("30 Nov 96  12:00:00\0", 20));
  out.Put(to + std::string(1, '\0'));
  out.Put(from + '\0');
  out.Put(std::string("Subject ") + std::to_string(serial) + '\0');
}

// Half echomail to All, some to users, an area the gateway does not take,
// netmail to users and private mail to a packet address.
// A line of the UTF-8 packet's prose: German, a euro, Russian and Polish.
constexpr char kUtf8Lead[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e, J\xC3\xBCrgen: 5 \xE2\x82\xAC f\xC3\xBCr "
    "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD und \xC5\x81ukasz W\xC3\xB3jcik. ";

// Kinds 0 to 4 are echomail to All in a listed area, 5 is the area not taken, 6 and 7 are listed
// echomail to a user, 8 is netmail and 9 the private mail. The utf8 flag costs no draw, so one
// seed gives the same prose with and without it.
void PutMixedMessage(Output& out, Lcg& random, std::int64_t serial, bool utf8 = false) {
  const unsigned kind = random.Next(10);
  const bool netmail = kind == 8;
  std::string to = "All";
  if (kind >= 6 && kind <= 8) to = kUserNames[random.Next(5)];
  if (kind == 9) to = "DL9ZZ @ DB0ABC";
  PutMessageHeader(out, to, "Fido Sender " + std::to_string(random.Next(100)), serial);
  if (netmail) {
    // Netmail has no AREA line. The INTL line names the destination first, and its addresses are
    // written out, so they must follow kGatewayNode and kUplinkNode by hand.
    out.Put("\x01INTL 2:280/100 2:280/1\r\x01MSGID: 2:280/1 1234abcd\r\x01PID: Bench 1\r");
  } else {
    const std::string area = kind == 9   ? "PR_PRIVATE"
                             : kind == 5 ? "OTHER.ECHO"
                                         : kEchoTags[random.Next(3)];
    out.Put("AREA:" + area + "\r");
    out.Put("\x01MSGID: 2:280/1 1234abcd\r\x01PID: Bench 1\r");
  }
  // The literal is split after \x01 because C is a hex digit and would be read as part of the
  // escape.
  if (utf8)
    out.Put(
        "\x01"
        "CHRS: UTF-8 4\r");
  const int lines = 6 + static_cast<int>(random.Next(20));
  for (int i = 0; i < lines; ++i) out.Put((utf8 ? kUtf8Lead : "") + ProseLine(random) + "\r");
  // Now and then a quoted end line, which must not end the message in FBB.
  if (random.Next(50) == 0) out.Put("/EX\r");
  out.Put("--- Bench\r * Origin: Somewhere (2:280/1)\r");
  if (!netmail) out.Put("SEEN-BY: 280/1 100\r\x01PATH: 280/1\r");
  out.PutByte(0);
}

}  // namespace

GeneratedInput WriteInboundPacket(const std::string& path, std::int64_t target_bytes,
                                  std::uint32_t seed) {
  Output out(path);
  Lcg random(seed);
  PutPacketHeader(out);
  GeneratedInput result;
  // The header's 58 bytes count towards the target, so a target of 58 or less gives a packet
  // without messages.
  while (out.written() < target_bytes) {
    PutMixedMessage(out, random, result.messages);
    ++result.messages;
  }
  // A zero word where the next message's type word 2 would stand closes the packet.
  out.PutWord(0);
  result.bytes = out.written();
  return result;
}

GeneratedInput WriteUtf8InboundPacket(const std::string& path, std::int64_t target_bytes,
                                      std::uint32_t seed) {
  Output out(path);
  Lcg random(seed);
  PutPacketHeader(out);
  GeneratedInput result;
  while (out.written() < target_bytes) {
    PutMixedMessage(out, random, result.messages, true);
    ++result.messages;
  }
  out.PutWord(0);
  result.bytes = out.written();
  return result;
}

GeneratedInput WriteCountedPacket(const std::string& path, int messages, std::uint32_t seed,
                                  PacketDamage damage) {
  GeneratedInput result;
  {
    // The inner block closes the file before the cut below; otherwise the destructor could still
    // flush buffered bytes after it.
    Output out(path);
    Lcg random(seed);
    PutPacketHeader(out);
    for (; result.messages < messages; ++result.messages) {
      PutMixedMessage(out, random, result.messages);
    }
    out.PutWord(0);
    if (damage == PacketDamage::kBytesAfterEnd) out.Put("left over by a mailer");
    result.bytes = out.written();
  }
  // The end word and the text's zero are 3 of the 20 bytes. The other 17 are text: in echomail the
  // 13 bytes of the PATH line and the last 4 of SEEN-BY. This needs at least one message, or the
  // cut would fall in the packet header.
  if (damage == PacketDamage::kCutInText) {
    // Takes the end word, the text's zero and the end of the last line.
    result.bytes -= 20;
    if (truncate(path.c_str(), result.bytes) != 0) throw std::runtime_error("cannot cut " + path);
  }
  return result;
}

GeneratedInput WriteEchomailPacket(const std::string& path, int messages,
                                   std::int64_t message_bytes) {
  Output out(path);
  Lcg random(4242);
  PutPacketHeader(out);
  GeneratedInput result;
  for (; result.messages < messages; ++result.messages) {
    const std::int64_t start = out.written();
    PutMessageHeader(out, "All", "Fido Sender", result.messages);
    out.Put(std::string("AREA:") + kEchoTags[random.Next(3)] + "\r");
    out.Put("\x01MSGID: 2:280/1 1234abcd\r\x01PID: Bench 1\r");
    // Built before the prose because its length decides how much room is left. With 896 bytes,
    // serial 0 and area PKT.NEWS, 113 bytes are already written and the tail takes 73, so with the
    // closing zero 709 remain for prose.
    const std::string tail =
        "--- Bench\r * Origin: Somewhere (2:280/1)\rSEEN-BY: 280/1 100\r\x01PATH: 280/1\r";
    // Prose up to the message's size, its last line cut to fit.
    const std::int64_t room =
        message_bytes - (out.written() - start) - static_cast<std::int64_t>(tail.size()) - 1;
    std::string body;
    while (static_cast<std::int64_t>(body.size()) < room) body += ProseLine(random) + "\r";
    // At least one byte, since back() needs a body that is not empty. A message_bytes too small
    // for the fixed parts therefore gives a longer message than asked for.
    body.resize(static_cast<std::size_t>(std::max<std::int64_t>(room, 1)));
    // The cut can fall inside a line; overwriting the last byte ends that line without changing
    // the size, so the tail starts on a line of its own.
    body.back() = '\r';
    out.Put(body);
    out.Put(tail);
    out.PutByte(0);
  }
  out.PutWord(0);
  // As long as each message has room for its prose, this is 58 + messages * message_bytes + 2:
  // 48000 messages of 896 bytes make 43,008,060.
  result.bytes = out.written();
  return result;
}
