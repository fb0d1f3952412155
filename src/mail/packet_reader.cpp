#include "mail/packet_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "config/config_store.h"
#include "mail/chrs_kludge.h"
#include "mail/packet_layout.h"
#include "mail/run_charsets.h"
#include "platform/charset_converter.h"
#include "platform/byte_search.h"

namespace {

using namespace packet_layout;

constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr char kKludgeStart = '\x01';
// Real kludge blocks are a few hundred bytes; a hostile one must not make
// the reader hold a whole text.
constexpr std::size_t kMaxLeadingKludges = 16 * 1024;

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

// The names are trimmed once the charset is known: a last byte of another
// charset may be a letter.
void ReadHeaderTexts(ByteReader& packet, PackedMessage& message) {
  ReadZeroEnded(packet, kReadToMax, message.MsgTo);
  ReadZeroEnded(packet, kReadFromMax, message.MsgFrom);
  ReadZeroEnded(packet, kReadSubjectMax, message.MsgSubject);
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

// CHRS wins over CODEPAGE wherever each stands; otherwise the first one
// counts. Every kludge is looked at: only one whose name begins with C
// (CHRS, CHARSET, CODEPAGE) can be one.
void TakeCharsetOf(std::string_view line, std::optional<DeclaredCharset>& charset) {
  if (line.size() < 2 || line[0] != kKludgeStart || (line[1] != 'C' && line[1] != 'c')) return;
  std::optional<DeclaredCharset> declared = CharsetOfKludge(line.substr(1));
  if (!declared) return;
  if (!charset || (declared->from_chrs && !charset->from_chrs)) charset = std::move(declared);
}

// The kludge block at the start of some bytes: its length, and whether it
// ends there (a line that is no kludge, or the text's zero, follows) rather
// than going on past them.
struct KludgeBlock {
  std::size_t length = 0;
  bool ended = false;
};

// The charset of the first line and of the block's lines ended by their
// CR, looked at where they stand in `bytes`: one pass finds every line's
// end.
KludgeBlock FindCharset(std::span<const std::uint8_t> bytes, PackedMessage& message) {
  message.Charset.reset();
  if (!message.FirstLineIsText()) TakeCharsetOf(message.FirstLine, message.Charset);
  if (bytes.empty()) return {};
  if (bytes[0] != kKludgeStart) return {0, true};
  // `length` is where the line being looked at starts.
  KludgeBlock block;
  const auto at_line_end = [&](std::size_t stop) {
    if (bytes[stop] == 0) {
      block = {stop, true};
      return false;
    }
    const std::size_t at = block.length;
    if (stop - at > 1 && (bytes[at + 1] == 'C' || bytes[at + 1] == 'c')) {
      TakeCharsetOf({reinterpret_cast<const char*>(bytes.data() + at), stop - at}, message.Charset);
    }
    block.length = stop + 1;
    block.ended = block.length < bytes.size() && bytes[block.length] != kKludgeStart;
    return !block.ended;
  };
  if (byte_search::ForEachOf(bytes.data(), bytes.size(), at_line_end, 0, kCarriageReturn)) {
    block = {bytes.size(), false};
  }
  return block;
}

std::span<const std::uint8_t> KludgeWindow(std::span<const std::uint8_t> bytes) {
  return bytes.first(std::min(bytes.size(), kMaxLeadingKludges));
}

// `text` in code page 437, at most `most` bytes.
void ConvertField(Cp437Converter& converter, std::string& text, std::size_t most) {
  text = converter.Convert(text);
  if (text.size() > most) text.resize(most);
}

void ConvertHeaderTexts(Cp437Converter& converter, PackedMessage& message) {
  ConvertField(converter, message.MsgTo, kReadToMax);
  ConvertField(converter, message.MsgFrom, kReadFromMax);
  ConvertField(converter, message.MsgSubject, kReadSubjectMax);
  if (message.FirstLineIsText()) return;
  // A kludge's ^A stays: it is what makes the line no text.
  std::string& line = message.FirstLine;
  const std::size_t mark = line.starts_with(kKludgeStart) ? 1 : 0;
  std::string rest = line.substr(mark);
  ConvertField(converter, rest, kMaxTextLine - mark);
  line.replace(mark, std::string::npos, rest);
}

constexpr unsigned char kFirstKeptByte = 33;
constexpr unsigned char kLastKeptAscii = 122;

}  // namespace

void NameTailInPlace(std::string& name) {
  std::size_t end = name.size();
  for (; end > 0; --end) {
    const auto code = static_cast<unsigned char>(name[end - 1]);
    if ((code >= kFirstKeptByte && code <= kLastKeptAscii) || code >= 0x80) break;
  }
  name.resize(end);
}

void PacketReader::WatchShape() {
  shape_.Reset();
  file_.Watch(&shape_);
}

bool PacketReader::TryOpen(std::string_view dos_name) {
  WatchShape();
  return file_.TryOpen(dos_name);
}

bool PacketReader::TryOpen(const DirectoryHandle& directory, std::string_view name) {
  WatchShape();
  return file_.TryOpen(directory, name);
}

void PacketReader::Open(std::string_view dos_name, Here where) {
  WatchShape();
  file_.Open(dos_name, where);
}

void PacketReader::SkipTo(std::int64_t offset) {
  if (offset > file_.Position())
    SkipBytes(file_, static_cast<std::size_t>(offset - file_.Position()));
}

bool PacketReader::ReadPacketHeader(const MainSettings& settings) {
  std::array<std::uint8_t, kHeaderSize> header{};
  destination_.reset();
  if (file_.Read(header) < kHeaderSize) return false;
  const FidoAddress to{GetWord(header, kQDestZone), GetWord(header, kDestNet),
                       GetWord(header, kDestNode), GetWord(header, kDestPoint)};
  destination_ = to;
  return to.node == settings.OrigNode && to.net == settings.OrigNet &&
         to.zone == settings.OrigZone && to.point == settings.OrigPoint;
}

bool PacketReader::FindNextMessage() {
  for (;;) {
    // Whatever lies before the next 02h is passed over in one step.
    const std::span<const std::uint8_t> bytes = file_.Buffered();
    if (bytes.empty()) return false;
    const auto* type = static_cast<const std::uint8_t*>(
        std::memchr(bytes.data(), kMessageTypeValue, bytes.size()));
    if (type == nullptr) {
      file_.Skip(bytes.size());
      continue;
    }
    file_.Skip(static_cast<std::size_t>(type - bytes.data()) + 1);
    // The byte after a 02h is consumed either way and starts no new pair.
    int next = file_.ReadByte();
    if (next < 0) return false;
    if (next == 0) return true;
  }
}

void PacketReader::ReadMessage(PackedMessage& message, RunCharsets& charsets) {
  ReadMessageHeader(message);
  message.FirstLineEnd = ReadFirstTextLine(message.FirstLine);
  if (message.FirstLineEnd == LineEnd::kFull && !message.FirstLineIsText()) {
    message.FirstLineEnd = SkipRestOfLine();
  }
  message.LeadingKludges = {};
  if (!message.FirstLineIsText() && !message.TextEnded()) {
    ReadLeadingKludges(message);
  } else {
    FindCharset({}, message);
  }
  message.Converter = message.Charset ? charsets.ConverterFor(*message.Charset) : nullptr;
  if (message.Converter != nullptr) ConvertHeaderTexts(*message.Converter, message);
  NameTailInPlace(message.MsgTo);
  NameTailInPlace(message.MsgFrom);
}

// A block that goes on past the bytes at hand (they end inside it, at the
// buffer's end) is looked at again with as many bytes as it may take.
void PacketReader::ReadLeadingKludges(PackedMessage& message) {
  std::span<const std::uint8_t> bytes = KludgeWindow(file_.Buffered());
  KludgeBlock block = FindCharset(bytes, message);
  if (!block.ended && bytes.size() < kMaxLeadingKludges) {
    bytes = KludgeWindow(file_.Ahead(kMaxLeadingKludges));
    block = FindCharset(bytes, message);
  }
  message.LeadingKludges = {reinterpret_cast<const char*>(bytes.data()), block.length};
}

// The header's texts keep their storage: this runs for every message.
void PacketReader::ReadMessageHeader(PackedMessage& message) {
  message.MsgDate.clear();
  message.MsgTo.clear();
  message.MsgFrom.clear();
  message.MsgSubject.clear();
  message.MsgOrigNode = 0;
  message.MsgOrigNet = 0;
  // The fields after the type word, from the origin node on, and the date,
  // read in one go; a file that ends inside them leaves what it held.
  std::array<std::uint8_t, kMessageSkipAfterType + kDateFieldSize> fixed{};
  const std::size_t read = file_.Read(fixed);
  if (read < kMessageSkipAfterType) return;
  constexpr std::size_t kTypeWord = kMessageFixedSize - kMessageSkipAfterType;
  message.MsgOrigNode = GetWord(fixed, kMsgOrigNode - kTypeWord);
  message.MsgOrigNet = GetWord(fixed, kMsgOrigNet - kTypeWord);
  for (std::size_t i = kMessageSkipAfterType; i < read;) {
    const std::size_t zero = std::find(fixed.begin() + i, fixed.begin() + read, 0) - fixed.begin();
    message.MsgDate.append(reinterpret_cast<const char*>(fixed.data()) + i, zero - i);
    i = zero + 1;
  }
  if (read < fixed.size()) return;
  ReadHeaderTexts(file_, message);
}

// Taken a buffer at a time: the line ends at a CR, the text at a zero.
LineEnd PacketReader::ReadFirstTextLine(std::string& line) {
  line.clear();
  for (;;) {
    const std::span<const std::uint8_t> bytes = file_.Buffered();
    if (bytes.empty()) return LineEnd::kTextEnd;
    const std::size_t room = kMaxTextLine - line.size();
    // One byte past the room shows whether a full line goes on.
    const std::size_t window = std::min(bytes.size(), room + 1);
    const std::size_t stop = FindLineEnd(bytes.first(window));
    const std::size_t keep = std::min(stop, room);
    line.append(reinterpret_cast<const char*>(bytes.data()), keep);
    if (stop < window) return EndLine(file_, stop);
    file_.Skip(keep);
    if (window > room) return LineEnd::kFull;
  }
}

LineEnd PacketReader::SkipRestOfLine() {
  for (;;) {
    const std::span<const std::uint8_t> bytes = file_.Buffered();
    if (bytes.empty()) return LineEnd::kTextEnd;
    const std::size_t stop = FindLineEnd(bytes);
    if (stop < bytes.size()) return EndLine(file_, stop);
    file_.Skip(stop);
  }
}
