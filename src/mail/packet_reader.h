// Inbound FidoNet type-2 (2+) packets as the import run reads them: the
// 58-byte header, then one packed message after the other, found by a scan
// that resynchronises past damage. Offsets and sizes live in packet_layout.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "mail/chrs_kludge.h"
#include "mail/run_charsets.h"
#include "platform/charset_converter.h"
#include "mail/packet_shape.h"
#include "platform/directory_handle.h"
#include "platform/files.h"
#include "platform/types.h"

// Where a text line read from a packed message stopped.
enum class LineEnd {
  kCr,       // at its CR, an LF right after it taken too
  kTextEnd,  // at the zero byte that ends the text, or the end of the file
  kFull,     // after 255 characters: the rest of the line is still unread
};

// One packed message as the reader yields it: the texts of its header, the
// first line of its text and, after a first line that is no text, the
// kludge lines that follow it, where FidoNet software declares the
// message's charset. The rest of the text stays in the reader.
struct PackedMessage {
  Word MsgOrigNode = 0;    // the packed message's origin, as the
  Word MsgOrigNet = 0;     // last node that packed it wrote it
  std::string MsgDate;     // the date bytes without zero bytes
  std::string MsgTo;       // through NameTailInPlace
  std::string MsgFrom;     // through NameTailInPlace
  std::string MsgSubject;  // at most 79
  std::string FirstLine;   // at most 255 characters
  LineEnd FirstLineEnd = LineEnd::kTextEnd;
  // The kludge lines right after a first line that is no text, each with
  // its CR, as they stand in the reader's buffer: still unread, they are
  // the start of the rest of the text, and the view holds only until the
  // text is read on. A block longer than 16 KiB stops there, inside a line
  // perhaps.
  std::string_view LeadingKludges;
  // The charset the first line or LeadingKludges declare (CHRS before
  // CODEPAGE); nothing when none does.
  std::optional<DeclaredCharset> Charset;
  // The run's converter from Charset, which the header texts and a first
  // line that is no text went through already and the rest of the text is
  // still to go through; nullptr when the bytes stay as they are.
  Cp437Converter* Converter = nullptr;

  // Echomail: the first line is its AREA line. Inline, as the reader and
  // the rules ask for every message.
  bool IsEcho() const { return FirstLine.starts_with("AREA:"); }
  // Only an AREA line or a kludge (an INTL, in the area line's place) is no
  // text: netmail inside one zone often begins with its first text line.
  bool FirstLineIsText() const { return !IsEcho() && !FirstLine.starts_with('\x01'); }
  bool TextEnded() const { return FirstLineEnd == LineEnd::kTextEnd; }
};

// A name's tail as TrimTail (config/shared_helpers.h) cuts it, blanks and
// padding gone, except that a last letter of code page 437 stays ("Groß"
// would lose its "ß").
void NameTailInPlace(std::string& name);

// Owns the packet file from TryOpen to Close. The first text line looks one
// byte ahead in the reader's buffer, so a byte it does not take is still
// there for whatever reads the text next.
class PacketReader {
 public:
  // False, leaving the reader closed, when the packet cannot be opened or is
  // no regular file (a link in its place included).
  bool TryOpen(std::string_view dos_name);
  // The same for a packet in an open directory, by its name there.
  bool TryOpen(const DirectoryHandle& directory, std::string_view name);
  // The same for a packet that must be there: error 2 when it is not.
  void Open(std::string_view dos_name, Here where = Here::current());
  void Close(Here where = Here::current()) { file_.Close(where); }
  bool IsOpen() const { return file_.IsOpen(); }
  std::int64_t Size() const { return file_.Size(); }
  // Its size and modification time now; nullopt when it is closed.
  std::optional<FileStamp> Stamp() const { return file_.Stamp(); }
  // How far the reading has come, for the progress bar.
  std::int64_t Position() const { return TextFilePosition(file_); }

  // Passes over the bytes before `offset` (a packet converted in parts goes
  // on where the last run stopped).
  void SkipTo(std::int64_t offset);

  // Whether the packet is addressed to the gateway of `settings`.
  bool ReadPacketHeader(const MainSettings& settings);
  // The address the header read last is for; none when it was cut short.
  const std::optional<FidoAddress>& Destination() const { return destination_; }
  bool FindNextMessage();
  // After FindNextMessage: the message's header and first line into
  // `message`, whose storage is reused from message to message. A first
  // line that is no text but longer than a line is read to its end, so that
  // the rest of the text starts after it; the kludge lines after it are
  // looked at where they stand. A declared charset is converted with the converter `charsets`
  // hands out: the header's texts, and a first line that is no text, each
  // cut back to what the reader takes of it ("€" -> "EUR" makes a text
  // longer).
  void ReadMessage(PackedMessage& message, RunCharsets& charsets);

  // The steps of ReadMessage.
  void ReadMessageHeader(PackedMessage& message);
  // The text up to its first CR into `line`. A longer line stops at 255
  // characters, so that a text line goes on where it stopped.
  LineEnd ReadFirstTextLine(std::string& line);
  // Passes over the rest of a line that ReadFirstTextLine left unread: kCr
  // or kTextEnd.
  LineEnd SkipRestOfLine();
  // The kludge lines from here on into `message.LeadingKludges`, unread,
  // and the charset the first line or they declare into `message.Charset`.
  void ReadLeadingKludges(PackedMessage& message);

  // The rest of the text: the next byte, or -1 when the file has ended;
  // or the bytes at hand without a system call (none once the file has
  // ended), of which Skip consumes the first `count`.
  int ReadTextByte(Here where = Here::current()) { return file_.ReadByte(where); }
  std::span<const std::uint8_t> Buffered(Here where = Here::current()) {
    return file_.Buffered(where);
  }
  void Skip(std::size_t count) { file_.Skip(count); }

  // Once the packet was read to its end: whether its bytes were exactly
  // whole messages and the closing word (packet_shape.h), learnt while it
  // was read.
  bool Whole() const { return shape_.Whole(); }

 private:
  void WatchShape();

  ByteReader file_;
  PacketShape shape_;
  std::optional<FidoAddress> destination_;
};
