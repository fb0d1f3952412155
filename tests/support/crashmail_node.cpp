/*
 * Plays a peer FidoNet node in the tests by running the external crashmail and crashwrite programs
 * and reading back the files they leave. The node's constructor lays out a directory tree and
 * writes a configuration, to which areas can be added before packets are tossed through it.
 * Results come from the stored .msg files, the packet directories and the log. The configuration
 * file is shared state: crashmail rewrites it when it adds an area, so area names and paths are
 * parsed from it again on every call instead of being cached.
 */
#include "support/crashmail_node.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Run passes this on, so the child gets this process's environment unchanged.
extern char** environ;

namespace crashmail {

namespace fs = std::filesystem;

namespace {

// The stored message header (FTS-0001): three texts, the date, then words.
constexpr std::size_t kFromOffset = 0;
// The gaps between offsets give the text widths used in Messages: 36 bytes each for the names, 72
// for the subject, then 20 for the date.
constexpr std::size_t kToOffset = 36;
constexpr std::size_t kSubjectOffset = 72;
constexpr std::size_t kDateOffset = 144;
constexpr std::size_t kDestNodeOffset = 166;
constexpr std::size_t kOrigNodeOffset = 168;
constexpr std::size_t kOrigNetOffset = 172;
constexpr std::size_t kDestNetOffset = 174;
constexpr std::size_t kAttributeOffset = 186;
constexpr std::size_t kTextOffset = 190;

// A file that cannot be opened reads as an empty string, so a log that does not exist yet looks
// like an empty one.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Cuts a fixed-width field at its first zero byte; a field filled to its full width has none and
// is returned whole. The offset check matters for truncated files, because substr throws when the
// offset lies past the end.
std::string ZeroEnded(const std::string& bytes, std::size_t offset, std::size_t size) {
  if (offset >= bytes.size()) return {};
  const std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

// Words are stored low byte first: the bytes 34 12 (hex) give 0x1234. The casts keep bytes above
// 0x7F from being sign-extended into the other half. A word cut off by the end of the data reads
// as 0.
std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  if (offset + 1 >= bytes.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

// CR ends a line and an LF right after it is dropped, so "a\r\nb\r" gives "a" and "b". The final
// CR adds no empty line, but two CRs in a row do yield one.
std::vector<std::string> SplitCr(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.front() == '\n') line.erase(0, 1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string Address::Text() const {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

std::vector<std::string> StoredMessage::VisibleLines() const {
  std::vector<std::string> visible;
  for (const std::string& line : SplitCr(text)) {
    if (line.starts_with('\x01') || line.starts_with("SEEN-BY:") || line.starts_with("AREA:")) {
      continue;
    }
    visible.push_back(line);
  }
  return visible;
}

// Returns the value of the first matching control line, or an empty string when there is none. One
// colon and one space after the name are optional, so "MSGID: x" and "INTL x" both give "x".
std::string StoredMessage::Kludge(std::string_view name) const {
  for (const std::string& line : SplitCr(text)) {
    if (!line.starts_with('\x01') || line.compare(1, name.size(), name) != 0) continue;
    std::size_t value = 1 + name.size();
    if (value < line.size() && line[value] == ':') ++value;
    if (value < line.size() && line[value] == ' ') ++value;
    return line.substr(value);
  }
  return {};
}

bool Installed() {
  return Run({"crashmail", "VERSION"}) == 0 && fs::exists("/usr/bin/crashwrite");
}

// Starts the program without a shell, so arguments need no quoting. Returns its exit code, or -1
// when it could not be started or was ended by a signal. Output goes to a temporary file, not a
// pipe, so a child that prints a lot cannot block while this process sits in waitpid.
int Run(const std::vector<std::string>& args, std::string* output) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char capture[] = "/tmp/crashmail-output-XXXXXX";
  const int capture_fd = mkstemp(capture);
  if (capture_fd < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that tries to read input gets end of file at once instead of waiting on the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, capture_fd, STDOUT_FILENO);
  // Both streams share one open file and thus one write position, so neither overwrites the
  // other's text.
  posix_spawn_file_actions_adddup2(&actions, capture_fd, STDERR_FILENO);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(capture_fd);
  int status = 0;
  // The spawn result is tested first: after a failed spawn pid may still be 0, and waitpid(0)
  // would wait for any child in the process group.
  const bool ran = failed == 0 && waitpid(pid, &status, 0) == pid;
  if (output != nullptr) *output = ReadAll(capture);
  unlink(capture);
  if (!ran) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Node::Node(fs::path root, Address own, std::vector<Address> links, bool route_to_links)
    : root_(std::move(root)), own_(own), links_(std::move(links)) {
  for (const char* sub : {"in", "out", "tmp", "create", "packets", "msg"}) {
    fs::create_directories(root_ / sub);
  }
  std::ostringstream config;
  config << "SYSOP \"Peer Sysop\"\n";
  config << "LOGFILE " << Quoted(root_ / "crashmail.log") << "\nLOGLEVEL 3\n";
  config << "DUPEFILE " << Quoted(root_ / "dupes") << " 1000\nDUPEMODE IGNORE\n";
  config << "DEFAULTZONE " << own_.zone << "\n";
  config << "INBOUND " << Quoted(root_ / "in") << "\n";
  config << "OUTBOUND " << Quoted(root_ / "out") << "\n";
  config << "TEMPDIR " << Quoted(root_ / "tmp") << "\n";
  config << "CREATEPKTDIR " << Quoted(root_ / "create") << "\n";
  config << "PACKETDIR " << Quoted(root_ / "packets") << "\n";
  config << "STATSFILE " << Quoted(root_ / "stats") << "\n";
  // NOROUTE is written exactly when the ROUTE lines below are left out.
  config << (route_to_links ? "" : "NOROUTE\n") << "IMPORTSEENBY\n";
  config << "AKA " << own_.Text() << "\nDOMAIN \"FidoNet\"\n";
  for (const Address& link : links_) {
    config << "NODE " << link.Text() << " \"\" \"\" PACKNETMAIL AUTOADD\n";
  }
  for (const Address& link : route_to_links ? links_ : std::vector<Address>{}) {
    // The pattern leaves out the point, so a link 2:5/1.3 gets the route "2:5/1.*" and receives
    // mail for the node and all its points.
    const std::string boss = std::to_string(link.zone) + ":" + std::to_string(link.net) + "/" +
                             std::to_string(link.node);
    config << "ROUTE \"" << boss << ".*\" \"" << link.Text() << "\" " << own_.Text() << "\n";
  }
  config << "NETMAIL \"NETMAIL\" " << own_.Text() << " MSG " << Quoted(root_ / "msg" / "NETMAIL")
         << "\n";
  config << "AREA \"BAD\" " << own_.Text() << " MSG " << Quoted(root_ / "msg" / "BAD") << "\n";
  // The %a is left for crashmail to fill in when it adds an area by itself.
  config << "AREA \"DEFAULT\" " << own_.Text() << " MSG " << Quoted(root_ / "msg" / "%a") << "\n";
  WriteAll(prefs(), config.str());
}

// Appends to the existing configuration, so the EXPORT line must directly follow its AREA line.
// For a tag not configured yet, AreaPath falls through to its default under msg.
void Node::AddArea(std::string_view tag, const std::vector<Address>& exports) {
  std::ofstream out(prefs(), std::ios::app);
  out << "AREA \"" << tag << "\" " << own_.Text() << " MSG " << Quoted(AreaPath(tag)) << "\n";
  if (!exports.empty()) {
    out << "EXPORT";
    for (const Address& link : exports) out << " " << link.Text();
    out << "\n";
  }
}

int Node::TossDirectory(const fs::path& directory, bool no_security) {
  std::vector<std::string> args = {"crashmail", "SETTINGS", prefs().string(), "TOSSDIR",
                                   directory.string()};
  if (no_security) args.push_back("NOSECURITY");
  // Remembered whatever the outcome of the run, because ReportsNothingBad later searches these
  // directories for renamed packets.
  tossed_.push_back(directory);
  return Run(args);
}

// The text travels through one fixed file under tmp that each call overwrites, so calls on the
// same node must not overlap.
int Node::WritePacket(const OutgoingMessage& message, const fs::path& directory) const {
  const fs::path text = root_ / "tmp" / "crashwrite.txt";
  WriteAll(text, message.text);
  std::vector<std::string> args = {"crashwrite",
                                   "DIR",
                                   directory.string(),
                                   "FROMNAME",
                                   message.from_name,
                                   "FROMADDR",
                                   message.from_address.Text(),
                                   "TONAME",
                                   message.to_name,
                                   "SUBJECT",
                                   message.subject,
                                   "TEXT",
                                   text.string(),
                                   "PKTTOADDR",
                                   message.packet_to.Text()};
  // An empty area makes the message netmail with a destination address; otherwise it is echomail
  // and to_address is not used.
  if (message.area.empty()) {
    args.insert(args.end(), {"TOADDR", message.to_address.Text()});
  } else {
    args.insert(args.end(), {"AREA", message.area});
  }
  if (!message.origin.empty()) args.insert(args.end(), {"ORIGIN", message.origin});
  return Run(args);
}

std::vector<fs::path> Node::OutboundPackets() const {
  std::vector<fs::path> packets;
  for (const char* sub : {"packets", "out"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root_ / sub)) {
      if (entry.is_regular_file() && entry.path().extension() == ".pkt") {
        packets.push_back(entry.path());
      }
    }
  }
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(packets.begin(), packets.end());
  return packets;
}

std::vector<std::string> Node::EchoAreas() const {
  std::vector<std::string> tags;
  std::istringstream prefs_text(ReadAll(prefs()));
  std::string line;
  while (std::getline(prefs_text, line)) {
    if (!line.starts_with("AREA \"")) continue;
    // The tag starts at 6, the length of the text before it: in AREA "TEST" the closing quote is
    // at 10, giving 4 characters. The netmail area starts with another keyword and is therefore
    // not listed.
    const std::size_t end = line.find('"', 6);
    const std::string tag = line.substr(6, end - 6);
    if (tag != "BAD" && tag != "DEFAULT") tags.push_back(tag);
  }
  return tags;
}

std::vector<StoredMessage> Node::Messages(std::string_view tag) const {
  std::vector<StoredMessage> messages;
  const fs::path area = AreaPath(tag);
  // An area without a directory counts as empty; the iterator below would throw on it.
  if (!fs::exists(area)) return messages;
  for (const auto& entry : fs::directory_iterator(area)) {
    if (entry.path().extension() != ".msg") continue;
    const std::string bytes = ReadAll(entry.path());
    StoredMessage m;
    // The file name carries the message number, 12.msg being 12. Sorting by that number puts 10
    // after 9, which sorting by name would not.
    m.number = std::atoi(entry.path().stem().c_str());
    m.from = ZeroEnded(bytes, kFromOffset, 36);
    m.to = ZeroEnded(bytes, kToOffset, 36);
    m.subject = ZeroEnded(bytes, kSubjectOffset, 72);
    m.date = ZeroEnded(bytes, kDateOffset, 20);
    m.dest_node = WordAt(bytes, kDestNodeOffset);
    m.orig_node = WordAt(bytes, kOrigNodeOffset);
    m.orig_net = WordAt(bytes, kOrigNetOffset);
    m.dest_net = WordAt(bytes, kDestNetOffset);
    m.attribute = WordAt(bytes, kAttributeOffset);
    m.text = ZeroEnded(bytes, kTextOffset, std::string::npos);
    messages.push_back(std::move(m));
  }
  std::sort(messages.begin(), messages.end(),
            [](const StoredMessage& a, const StoredMessage& b) { return a.number < b.number; });
  return messages;
}

std::string Node::Log() const {
  return ReadAll(root_ / "crashmail.log");
}

// Needs three things: every bad-message count in the log is zero, no .bad file lies in a tossed
// directory or under the root, and the BAD area is empty. A log without any count gives false, so
// a node that never tossed does not pass.
bool Node::ReportsNothingBad() const {
  const std::string log = Log();
  constexpr std::string_view kBadCount = "Bad messages:";
  std::size_t counted = log.find(kBadCount);
  if (counted == std::string::npos) return false;
  for (; counted != std::string::npos; counted = log.find(kBadCount, counted + 1)) {
    if (std::atoi(log.c_str() + counted + kBadCount.size()) != 0) return false;
  }
  // A packet it cannot read is renamed to *.bad where it lay.
  std::vector<fs::path> places = tossed_;
  places.push_back(root_);
  for (const fs::path& place : places) {
    // Every tossed directory must still exist at this point, since the iterator throws on a
    // missing one.
    for (const auto& entry : fs::recursive_directory_iterator(place)) {
      if (entry.path().extension() == ".bad") return false;
    }
  }
  return Messages("BAD").empty();
}

fs::path Node::AreaPath(std::string_view tag) const {
  // crashmail names the directory of an auto-added area itself ("." becomes
  // "_"); the configuration it rewrites says where.
  const std::string wanted = "\"" + std::string(tag) + "\" ";
  std::istringstream config(ReadAll(prefs()));
  std::string line;
  while (std::getline(config, line)) {
    if (!line.starts_with("AREA " + wanted) && !line.starts_with("NETMAIL " + wanted)) continue;
    // The path is the last quoted string on the line. In AREA "X" 2:5/1.0 MSG "/m/X" it opens at
    // 21, beyond 5 + 4, and is returned. On a line with no quoted path the last quoted string is
    // the tag itself, opening at 5, so the line is passed over.
    const std::size_t close = line.rfind('"');
    const std::size_t open = line.rfind('"', close - 1);
    if (open > line.find('"') + wanted.size()) return line.substr(open + 1, close - open - 1);
  }
  return root_ / "msg" / std::string(tag);
}

}  // namespace crashmail
