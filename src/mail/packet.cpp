/*
 * Writes a packet front to back into a ByteWriter: the packet header once, then a header and text
 * for each message, and the closing zeros last. Nothing here keeps track of that order, and
 * WritePacketText adds no zero after a message's text, so both are up to the caller.
 */
#include "mail/packet.h"

#include <array>
#include <cstdint>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/packet_layout.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {

using namespace packet_layout;

constexpr int kMsgidLetters = 25;
constexpr int kMsgidLength = 8;

// `field_size` counts the closing zero: a size of 36 leaves at most 35 bytes of text. Zeros inside
// become blanks one for one, so cutting first still keeps the limit.
void WriteZeroEnded(ByteWriter& packet, std::string_view text, std::size_t field_size) {
  WritePacketText(packet, text.substr(0, field_size - 1));
  packet.WriteByte(0);
}

}  // namespace

void WritePacketHeader(ByteWriter& packet, const MainSettings& settings) {
  // Fields not set below, such as the password and product codes, go out as zeros.
  std::array<std::uint8_t, kHeaderSize> header{};
  const DateTime now = GetDateTime();
  PutWord(header, kOrigNode, settings.OrigNode);
  PutWord(header, kDestNode, settings.DestNode);
  PutWord(header, kYear, static_cast<Word>(now.year));
  // The packet counts months from 0, so December goes out as 11.
  PutWord(header, kMonth, static_cast<Word>(now.month - 1));
  PutWord(header, kDay, static_cast<Word>(now.day));
  PutWord(header, kHour, static_cast<Word>(now.hour));
  PutWord(header, kMinute, static_cast<Word>(now.minute));
  PutWord(header, kSecond, static_cast<Word>(now.second));
  PutWord(header, kBaud, kBaudValue);
  PutWord(header, kPacketType, kPacketTypeValue);
  PutWord(header, kOrigNet, settings.OrigNet);
  PutWord(header, kDestNet, settings.DestNet);
  // The zones go out twice, at offsets 34 and 36 and again at 46 and 48; PacketReader checks the
  // destination zone at 36.
  PutWord(header, kQOrigZone, settings.OrigZone);
  PutWord(header, kQDestZone, settings.DestZone);
  PutWord(header, kCapValid, kCapValidValue);
  PutWord(header, kCapWord, kCapWordValue);
  PutWord(header, kOrigZone, settings.OrigZone);
  PutWord(header, kDestZone, settings.DestZone);
  PutWord(header, kOrigPoint, settings.OrigPoint);
  PutWord(header, kDestPoint, settings.DestPoint);
  packet.Write(header);
}

void WriteMessageHeader(ByteWriter& packet, const MainSettings& settings, Word dest_node,
                        Word dest_net, std::string_view to, std::string_view from,
                        std::string_view subject) {
  // Attribute and cost stay zero.
  std::array<std::uint8_t, kMessageFixedSize + kDateFieldSize> fixed{};
  PutWord(fixed, kMsgType, kMessageTypeValue);
  PutWord(fixed, kMsgOrigNode, settings.OrigNode);
  PutWord(fixed, kMsgDestNode, dest_node);
  PutWord(fixed, kMsgOrigNet, settings.OrigNet);
  PutWord(fixed, kMsgDestNet, dest_net);
  const std::string date = FidoDateStamp();
  // Stops after 19 characters, so the field's last byte stays zero even when the date is longer.
  for (std::size_t i = 0; i < date.size() && i < kDateFieldSize - 1; ++i) {
    fixed[kMessageFixedSize + i] = static_cast<std::uint8_t>(date[i]);
  }
  packet.Write(fixed);
  // Tossers reject the whole packet when a text overruns its FTS-0001 field.
  WriteZeroEnded(packet, to, kToFieldSize);
  WriteZeroEnded(packet, from, kFromFieldSize);
  WriteZeroEnded(packet, subject, kSubjectFieldSize);
}

void WritePacketText(ByteWriter& packet, std::string_view text) {
  // Each pass removes the text through its first zero, so the next search starts at the front
  // again.
  for (std::size_t zero = text.find('\0'); zero != std::string_view::npos; zero = text.find('\0')) {
    packet.Write(text.substr(0, zero));
    packet.WriteByte(' ');
    text.remove_prefix(zero + 1);
  }
  packet.Write(text);
}

// The two zeros stand where another message's type word would begin.
void EndPacket(ByteWriter& packet) {
  const std::array<std::uint8_t, kEndOfPacketZeros> zeros{};
  packet.Write(zeros);
}

void AppendMsgidSerial(std::string& text) {
  char serial[kMsgidLength];
  for (char& letter : serial) letter = static_cast<char>('a' + Random(kMsgidLetters));
  // `serial` has no closing zero, so its size must be given.
  text.append(serial, sizeof serial);
}
