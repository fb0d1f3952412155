#include "conversions/packet_writer.h"

#include <charconv>

#include "config/version.h"
#include "mail/chrs_kludge.h"
#include "mail/packet.h"
#include "mail/packet_layout.h"
#include "platform/utf8.h"

namespace {

constexpr char kCr = '\r';
constexpr char kKludge = '\x01';

void AppendNumber(std::string& text, unsigned value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

// The subject as its packet field takes it. A UTF-8 subject too long for
// it (perhaps cut inside a character already, at 79 bytes) is cut between
// two characters, so that it stays UTF-8.
std::string_view SubjectForField(std::string_view subject) {
  constexpr std::size_t kRoom = packet_layout::kSubjectFieldSize - 1;
  if (subject.size() <= kRoom) return subject;
  std::size_t end = 0;
  while (end < kRoom) {
    const utf8::Sequence sequence = utf8::SequenceAt(subject.substr(end));
    if (sequence.kind == utf8::Kind::kInvalid) return subject;
    if (sequence.kind == utf8::Kind::kCutShort || end + sequence.length > kRoom) break;
    end += sequence.length;
  }
  const std::string_view whole = subject.substr(0, end);
  return IsMultibyteUtf8(whole) ? whole : subject;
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

// The AREA line or the netmail kludges, then MSGID, PID and CHRS, whose
// value is CP437 until the text shows otherwise; each line gets its CR
// from what follows it.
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
  if (route.IsReply && !route.ReplyMsgid.empty()) {
    AppendKludge("REPLY: ");
    text_ += route.ReplyMsgid;
  }
  AppendKludge("PID: ");
  text_ += kVersionText;
  AppendKludge("CHRS: ");
  chrs_at_ = packet_.Size() + static_cast<std::int64_t>(text_.size());
  text_ += kChrsCp437;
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
  const std::string_view subject = SubjectForField(message.MsgSubject);
  WriteMessageHeader(packet_, s, node, net, route.IsEmail ? "UUCP" : route.MsgTo, route.MsgFrom,
                     subject);
  Utf8Survey survey;
  survey.Add(subject.substr(0, packet_layout::kSubjectFieldSize - 1));
  survey.EndPart();
  WriteLeadingLines(route);
  // An answer keeps FBB's routing header off the author's screen, as an
  // unregistered sender's message does.
  body_.StartBody(file, route.UserFound && !route.IsReply, packet_);
  if (route.IsEmail) {
    const std::string to_line = "TO: " + route.MsgTo + "\r\n\r\n";
    WritePacketText(packet_, to_line);
    survey.Add(to_line);
  }
  body_.CopyBody(file, packet_, survey);
  survey.EndPart();
  // Both values have the same length.
  static_assert(kChrsUtf8.size() == kChrsCp437.size());
  if (survey.ChrsValue() != kChrsCp437) packet_.Overwrite(chrs_at_, survey.ChrsValue());
  WriteClosingLines();
}

void PacketWriter::Finish() {
  EndPacket(packet_);
  packet_.Close(Here::current(), true);
}
