// The export run's packet: its header, each classified message packed with
// its AREA line or netmail kludges, MSGID, PID and CHRS, its text from
// FBBMAIL and its closing lines, and the packet's end.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_store.h"
#include "conversions/classify.h"
#include "conversions/export_body.h"
#include "conversions/export_reader.h"
#include "platform/files.h"

class PacketWriter {
 public:
  // Our own address's numbers as texts, put together once per packet:
  // every message carries them several times.
  explicit PacketWriter(const Configuration& config);
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  void Create(const std::string& dos_name) { packet_.Create(dos_name); }
  void WriteHeader();
  // The message's header, leading lines, the text read on from `file` up to
  // the message's end line, and the closing lines.
  void WriteMessage(const ExportMessage& message, const ExportRoute& route, TextReader& file);
  // The packet's end, made durable, and the file closed.
  void Finish();
  const std::string& Path() const { return packet_.Path(); }

 private:
  void AppendNetNode();
  void AppendKludge(std::string_view name);
  void WriteLeadingLines(const ExportRoute& route);
  void WriteClosingLines();

  const Configuration& config_;
  std::string own_zone_;
  std::string own_net_node_;
  std::string own_point_;
  ByteWriter packet_;
  // The pieces of a message's lines are put together here; it keeps its
  // storage from message to message.
  std::string text_;
  // Where the message's CHRS value stands in the packet: it is known only
  // once the text has been copied.
  std::int64_t chrs_at_ = 0;
  BodyCopier body_;
};
