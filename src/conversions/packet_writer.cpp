#include "conversions/packet_writer.h"

#include <charconv>

#include "config/version.h"
#include "mail/packet.h"

namespace {

constexpr char kCr = '\r';
constexpr char kKludge = '\x01';

void AppendNumber(std::string& text, unsigned value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

PacketWriter::PacketWriter(const Configuration& config) : config_(config) {
  const MainSettings& s = config.Settings;
  AppendNumber(own_zone_, s.OrigZone);
  AppendNumber(own_net_node_, s.OrigNet);
  own_net_node_ += '/';
  AppendNumber(own_net_node_, s.OrigNode);
  AppendNumber(own_point_, s.OrigPoint);
}

void PacketWriter::WriteHeader() {
  WritePacketHeader(packet_, config_.Settings);
}

void PacketWriter::AppendNetNode() {
  text_ += own_net_node_;
}

void PacketWriter::AppendKludge(std::string_view name) {
  text_ += kCr;
  text_ += kKludge;
  text_ += name;
}

// The AREA line or the netmail kludges, then MSGID and PID; each line gets
// its CR from what follows it.
void PacketWriter::WriteLeadingLines(const ExportRoute& route) {
  text_.clear();
  if (!route.IsNetmail) {
    text_ += "AREA:";
    text_ += route.MsgArea;
  } else {
    const FidoDestination& dest = route.DestAddr;
    text_ += kKludge;
    text_ += "INTL ";
    text_ += dest.ZoneText;
    text_ += ':';
    text_ += dest.NetText;
    text_ += '/';
    text_ += dest.NodeText;
    text_ += ' ';
    text_ += own_zone_;
    text_ += ':';
    AppendNetNode();
    if (dest.Point != 0) {
      AppendKludge("TOPT ");
      text_ += dest.PointText;
    }
    AppendKludge("FMPT ");
    text_ += own_point_;
  }
  AppendKludge("MSGID: ");
  text_ += own_zone_;
  text_ += ':';
  AppendNetNode();
  text_ += '.';
  text_ += own_point_;
  text_ += ' ';
  AppendMsgidSerial(text_);
  AppendKludge("PID: ");
  text_ += kVersionText;
  WritePacketText(packet_, text_);
}

void PacketWriter::WriteClosingLines() {
  text_.clear();
  text_ += kCr;
  text_ += "--- ";
  text_ += kVersionText;
  text_ += "\r * Origin: ";
  text_ += config_.Settings.Origin;
  text_ += "\rSEEN-BY: ";
  AppendNetNode();
  text_ += kCr;
  text_ += kKludge;
  text_ += "PATH: ";
  AppendNetNode();
  text_ += kCr;
  WritePacketText(packet_, text_);
  packet_.WriteByte(0);
}

void PacketWriter::WriteMessage(const ExportMessage& message, const ExportRoute& route,
                                TextReader& file) {
  const MainSettings& s = config_.Settings;
  const Word node = route.IsNetmail ? route.DestAddr.Node : s.DestNode;
  const Word net = route.IsNetmail ? route.DestAddr.Net : s.DestNet;
  WriteMessageHeader(packet_, s, node, net, route.IsEmail ? "UUCP" : route.MsgTo, route.MsgFrom,
                     message.MsgSubject);
  WriteLeadingLines(route);
  body_.StartBody(file, route.UserFound, packet_);
  if (route.IsEmail) WritePacketText(packet_, "TO: " + route.MsgTo + "\r\n\r\n");
  body_.CopyBody(file, packet_);
  WriteClosingLines();
}

void PacketWriter::Finish() {
  EndPacket(packet_);
  packet_.Close(Here::current(), true);
}
