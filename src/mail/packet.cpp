#include "mail/packet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "mail/packet_layout.h"
#include "platform/byte_search.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {

using namespace packet_layout;

constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr int kMsgidLetters = 25;
constexpr int kMsgidLength = 8;

void WriteZeroEnded(ByteWriter& packet, std::string_view text, std::size_t field_size) {
  WritePacketText(packet, text.substr(0, field_size - 1));
  packet.WriteByte(0);
}

// Reads a zero-ended text of at most `max` bytes into `text`; the zero is
// consumed, not stored. The end of the file ends it too.
void ReadZeroEnded(ByteReader& packet, std::size_t max, std::string& text) {
  text.clear();
  while (text.size() < max) {
    const std::span<const std::uint8_t> bytes = packet.Buffered();
    if (bytes.empty()) break;
    const std::size_t window = std::min(max - text.size(), bytes.size());
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, window));
    const std::size_t take =
        zero == nullptr ? window : static_cast<std::size_t>(zero - bytes.data());
    text.append(reinterpret_cast<const char*>(bytes.data()), take);
    packet.Skip(zero == nullptr ? take : take + 1);
    if (zero != nullptr) break;
  }
}

void ReadHeaderTexts(ByteReader& packet, PackedMessageHeader& header) {
  ReadZeroEnded(packet, kReadToMax, header.To);
  TrimTailInPlace(header.To);
  ReadZeroEnded(packet, kReadFromMax, header.From);
  TrimTailInPlace(header.From);
  ReadZeroEnded(packet, kReadSubjectMax, header.Subject);
}

// False when the file ends first.
bool SkipBytes(ByteReader& packet, std::size_t count) {
  while (count > 0) {
    const std::span<const std::uint8_t> bytes = packet.Buffered();
    if (bytes.empty()) return false;
    const std::size_t take = std::min(count, bytes.size());
    packet.Skip(take);
    count -= take;
  }
  return true;
}

// Skips a zero-ended field, its zero included; false when the file ends first.
bool SkipZeroEnded(ByteReader& packet) {
  for (;;) {
    const std::span<const std::uint8_t> bytes = packet.Buffered();
    if (bytes.empty()) return false;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
    if (zero != nullptr) {
      packet.Skip(static_cast<std::size_t>(zero - bytes.data()) + 1);
      return true;
    }
    packet.Skip(bytes.size());
  }
}

// A packed message after its type word: the fixed fields and the date, then
// addressee, sender, subject and text.
bool SkipPackedMessage(ByteReader& packet) {
  constexpr int kZeroEndedFields = 4;
  if (!SkipBytes(packet, kMessageSkipAfterType + kDateFieldSize)) return false;
  for (int field = 0; field < kZeroEndedFields; ++field) {
    if (!SkipZeroEnded(packet)) return false;
  }
  return true;
}

// The offset of the first CR or zero, or the size.
std::size_t FindLineEnd(std::span<const std::uint8_t> bytes) {
  return byte_search::FindFirstOf(bytes.data(), bytes.size(), 0, kCarriageReturn, kCarriageReturn);
}

// Consumes the buffered bytes up to and including the CR or zero at `stop`.
LineEnd EndLine(ByteReader& packet, std::size_t stop) {
  const bool text_ended = packet.Buffered()[stop] == 0;
  packet.Skip(stop + 1);
  if (text_ended) return LineEnd::kTextEnd;
  if (packet.PeekByte() == kLineFeed) packet.Skip(1);
  return LineEnd::kCr;
}

}  // namespace

void WritePacketHeader(ByteWriter& packet, const MainSettings& settings) {
  std::array<std::uint8_t, kHeaderSize> header{};
  const DateTime now = GetDateTime();
  PutWord(header, kOrigNode, settings.OrigNode);
  PutWord(header, kDestNode, settings.DestNode);
  PutWord(header, kYear, static_cast<Word>(now.year));
  PutWord(header, kMonth, static_cast<Word>(now.month - 1));
  PutWord(header, kDay, static_cast<Word>(now.day));
  PutWord(header, kHour, static_cast<Word>(now.hour));
  PutWord(header, kMinute, static_cast<Word>(now.minute));
  PutWord(header, kSecond, static_cast<Word>(now.second));
  PutWord(header, kBaud, kBaudValue);
  PutWord(header, kPacketType, kPacketTypeValue);
  PutWord(header, kOrigNet, settings.OrigNet);
  PutWord(header, kDestNet, settings.DestNet);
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
  std::array<std::uint8_t, kMessageFixedSize + kDateFieldSize> fixed{};
  PutWord(fixed, kMsgType, kMessageTypeValue);
  PutWord(fixed, kMsgOrigNode, settings.OrigNode);
  PutWord(fixed, kMsgDestNode, dest_node);
  PutWord(fixed, kMsgOrigNet, settings.OrigNet);
  PutWord(fixed, kMsgDestNet, dest_net);
  const std::string date = FidoDateStamp();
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
  for (std::size_t zero = text.find('\0'); zero != std::string_view::npos; zero = text.find('\0')) {
    packet.Write(text.substr(0, zero));
    packet.WriteByte(' ');
    text.remove_prefix(zero + 1);
  }
  packet.Write(text);
}

void EndPacket(ByteWriter& packet) {
  const std::array<std::uint8_t, kEndOfPacketZeros> zeros{};
  packet.Write(zeros);
}

void AppendMsgidSerial(std::string& text) {
  char serial[kMsgidLength];
  for (char& letter : serial) letter = static_cast<char>('a' + Random(kMsgidLetters));
  text.append(serial, sizeof serial);
}

bool ReadPacketHeader(ByteReader& packet, const MainSettings& settings) {
  std::array<std::uint8_t, kHeaderSize> header{};
  if (packet.Read(header) < kHeaderSize) return false;
  return GetWord(header, kDestNode) == settings.OrigNode &&
         GetWord(header, kDestNet) == settings.OrigNet &&
         GetWord(header, kQDestZone) == settings.OrigZone &&
         GetWord(header, kDestPoint) == settings.OrigPoint;
}

bool FindNextMessage(ByteReader& packet) {
  for (;;) {
    // Whatever lies before the next 02h is passed over in one step.
    const std::span<const std::uint8_t> bytes = packet.Buffered();
    if (bytes.empty()) return false;
    const auto* type = static_cast<const std::uint8_t*>(
        std::memchr(bytes.data(), kMessageTypeValue, bytes.size()));
    if (type == nullptr) {
      packet.Skip(bytes.size());
      continue;
    }
    packet.Skip(static_cast<std::size_t>(type - bytes.data()) + 1);
    // The byte after a 02h is consumed either way and starts no new pair.
    int next = packet.ReadByte();
    if (next < 0) return false;
    if (next == 0) return true;
  }
}

// The header's texts keep their storage: this runs for every message.
void ReadMessageHeader(ByteReader& packet, PackedMessageHeader& header) {
  header.Date.clear();
  header.To.clear();
  header.From.clear();
  header.Subject.clear();
  for (std::size_t i = 0; i < kMessageSkipAfterType; ++i) {
    if (packet.ReadByte() < 0) return;
  }
  for (std::size_t i = 0; i < kDateFieldSize; ++i) {
    int byte = packet.ReadByte();
    if (byte < 0) return;
    if (byte != 0) header.Date.push_back(static_cast<char>(byte));
  }
  ReadHeaderTexts(packet, header);
}

// Taken a buffer at a time: the line ends at a CR, the text at a zero.
LineEnd ReadFirstTextLine(ByteReader& packet, std::string& line) {
  line.clear();
  for (;;) {
    const std::span<const std::uint8_t> bytes = packet.Buffered();
    if (bytes.empty()) return LineEnd::kTextEnd;
    const std::size_t room = kMaxTextLine - line.size();
    // One byte past the room shows whether a full line goes on.
    const std::size_t window = std::min(bytes.size(), room + 1);
    const std::size_t stop = FindLineEnd(bytes.first(window));
    const std::size_t keep = std::min(stop, room);
    line.append(reinterpret_cast<const char*>(bytes.data()), keep);
    if (stop < window) return EndLine(packet, stop);
    packet.Skip(keep);
    if (window > room) return LineEnd::kFull;
  }
}

LineEnd SkipRestOfLine(ByteReader& packet) {
  for (;;) {
    const std::span<const std::uint8_t> bytes = packet.Buffered();
    if (bytes.empty()) return LineEnd::kTextEnd;
    const std::size_t stop = FindLineEnd(bytes);
    if (stop < bytes.size()) return EndLine(packet, stop);
    packet.Skip(stop);
  }
}

bool PacketIsWhole(std::string_view dos_name) {
  ByteReader packet;
  packet.Open(dos_name, kRegularOnly);
  if (!SkipBytes(packet, kHeaderSize)) return false;
  for (;;) {
    const int low = packet.ReadByte();
    const int high = packet.ReadByte();
    if (low == 0 && high == 0) return packet.AtEnd();
    if (low != kMessageTypeValue || high != 0) return false;
    if (!SkipPackedMessage(packet)) return false;
  }
}
