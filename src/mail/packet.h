// FidoNet type-2 (2+) packets: the 58-byte header, packed messages, and the
// reader's resynchronising scan. Offsets and sizes live in packet_layout.h.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"
#include "platform/files.h"
#include "platform/types.h"

// Writing.
void WritePacketHeader(ByteWriter& packet, const MainSettings& settings);
void WriteMessageHeader(ByteWriter& packet, const MainSettings& settings, Word dest_node,
                        Word dest_net, std::string_view to, std::string_view from,
                        std::string_view subject);
// A zero byte would end a packed message's text or field early and turn the
// rest into bytes the tosser takes for the next one: it goes as a blank, in
// the header's texts too.
void WritePacketText(ByteWriter& packet, std::string_view text);
void EndPacket(ByteWriter& packet);
// Eight letters "a".."y" from the packet generator, appended to `text`.
void AppendMsgidSerial(std::string& text);

// Reading, from ReadPacketHeader on. The first text line looks one byte
// ahead in the reader's buffer, so a byte it does not take is still there
// for whatever reads the packet next.
struct PackedMessageHeader {
  std::string Date;     // the date bytes without zero bytes
  std::string To;       // through TrimTail
  std::string From;     // through TrimTail
  std::string Subject;  // at most 79
};

bool ReadPacketHeader(ByteReader& packet, const MainSettings& settings);
bool FindNextMessage(ByteReader& packet);
void ReadMessageHeader(ByteReader& packet, PackedMessageHeader& header);
// Where a text line read from a packed message stopped.
enum class LineEnd {
  kCr,       // at its CR, an LF right after it taken too
  kTextEnd,  // at the zero byte that ends the text, or the end of the file
  kFull,     // after 255 characters: the rest of the line is still unread
};
// The text up to its first CR into `line`, whose storage is reused from
// message to message. A longer line stops at 255 characters, so that a text
// line goes on where it stopped.
LineEnd ReadFirstTextLine(ByteReader& packet, std::string& line);
// Passes over the rest of a line that ReadFirstTextLine left unread: kCr or
// kTextEnd.
LineEnd SkipRestOfLine(ByteReader& packet);
// The next text byte, or -1 when the file has ended.
inline int ReadTextByte(ByteReader& packet) {
  return packet.ReadByte();
}

// True when the bytes after the packet's header are exactly a series of
// whole packed messages (02h 00h, twelve bytes, the 20-byte date, addressee,
// sender, subject and text each ended by a zero byte) and the closing zero
// word, and nothing follows it. The reader above resynchronises past damage;
// this says whether it had to, so that no skipped byte is deleted.
bool PacketIsWhole(std::string_view dos_name);
