/*
 * Builds a small gateway installation with known mail in a directory, runs the gateway program or
 * a test of this program there as a child that may be killed or crashed, and judges the files
 * afterwards. PrepareGateway writes the input and returns what must come out of it, each expected
 * item with a token to look for. After a run, FbbImports takes MAIL.IN away and keeps its text;
 * Problems then compares those texts and the outbound packets with the expectations. What
 * FbbImports has not yet collected from the import directory is not counted as delivered, so it
 * has to run before Problems.
 */
#include "support/crash_gateway.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "config/config_store.h"
#include "support/test_configuration.h"

namespace fs = std::filesystem;

namespace crash {

namespace {

// The address of TestConfiguration's gateway, which the packets are sent to.
constexpr std::uint16_t kZone = 2, kNet = 280, kNode = 100;
constexpr char kListedEcho[] = "TARN.ECHO";
constexpr char kListedTalk[] = "FIDO.TALK";
constexpr char kCircularSubject[] = "** To ALL Tarnbridge Users **";
// The sum of the fields PacketHeader writes. ParsePacket looks for the first message at this
// offset, so the two change together.
constexpr std::size_t kPacketHeaderSize = 58;
// Seven 16-bit words stand before the date in PackedMessage: 7 x 2 = 14 bytes.
constexpr std::size_t kPackedFixedSize = 14;
// A date such as "21 Dec 26  23:10:00" has 19 characters; the zero byte that ends it makes 20.
constexpr std::size_t kPackedDateSize = 20;

// Throws for a file that cannot be opened instead of returning an empty text, so callers for whom
// absence is a finding look the file up with FindNamed first.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Changes ASCII letters alone, whatever the locale; other bytes of a file name pass unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Regular files of a directory whose names, in lower case, satisfy `keep`.
template <typename Keep>
std::vector<fs::path> FilesIn(const fs::path& dir, Keep keep) {
  std::vector<fs::path> found;
  // With an error code a missing directory gives an empty list rather than an exception.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    if (entry.is_regular_file() && keep(Lower(entry.path().filename().string()))) {
      found.push_back(entry.path());
    }
  }
  // Directory order is arbitrary; sorting makes the reported problems come out in the same order
  // on each run.
  std::sort(found.begin(), found.end());
  return found;
}

// Finds a file whatever the case of its name on disk. `lower_name` must itself be in lower case,
// or nothing matches.
std::optional<fs::path> FindNamed(const fs::path& dir, std::string_view lower_name) {
  const auto found =
      FilesIn(dir, [lower_name](const std::string& name) { return name == lower_name; });
  if (found.empty()) return std::nullopt;
  return found.front();
}

// --- inbound packets, field by field from the type-2 layout ---

std::string Word16(std::uint16_t value) {
  // Low byte first: 300 is 0x012C and becomes the bytes 2C 01. WordAt reads it back.
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// `dest_node` decides whose packet this is: kNode makes it the gateway's own, while kNode + 1
// makes one that has to stay in the inbound directory.
std::string PacketHeader(std::uint16_t dest_node) {
  std::string h;
  h += Word16(300);        // origNode
  h += Word16(dest_node);  // destNode
  h += Word16(2026);       // year
  h += Word16(11);         // month - 1
  h += Word16(21);         // day
  h += Word16(23) + Word16(10) + Word16(0);
  h += Word16(1200);          // baud
  h += Word16(2);             // packet type
  h += Word16(kNet);          // origNet
  h += Word16(kNet);          // destNet
  h += std::string(2, '\0');  // product code, revision
  h += std::string(8, '\0');  // password
  h += Word16(kZone);         // QOrgZone
  h += Word16(kZone);         // QDstZone
  h += Word16(0);             // AuxNet
  // The byte-swapped copy of CapWord below (0x0001 becomes 0x0100); a reader takes the capability
  // word as valid when the two agree.
  h += Word16(0x0100);        // CapValid
  h += std::string(2, '\0');  // product code high, revision minor
  h += Word16(0x0001);        // CapWord
  h += Word16(kZone) + Word16(kZone);
  h += Word16(0) + Word16(0);  // origPoint, destPoint
  h += std::string(4, '\0');   // product data
  return h;
}

// A message before packing. `first_line` opens the text and holds the AREA: tag or the INTL line
// that decides its kind; `token` is what Problems searches for.
struct FidoMessage {
  std::string to, from, subject, first_line, token;
};

// Writes the fixed words, the date, three zero-ended strings and the zero-ended text, in the order
// in which ParsePacket steps over them.
std::string PackedMessage(const FidoMessage& m, int body_lines) {
  std::string p =
      Word16(2) + Word16(300) + Word16(kNode) + Word16(kNet) + Word16(kNet) + Word16(0) + Word16(0);
  std::string date = "21 Dec 26  23:10:00";
  // Pads with zero bytes to the fixed width, so that the strings after it start where ParsePacket
  // expects them.
  date.resize(kPackedDateSize, '\0');
  p += date;
  p += m.to + '\0' + m.from + '\0' + m.subject + '\0';
  p += m.first_line + '\r';
  p += "\x01MSGID: 2:280/300 1234abcd\r";
  // The filler lines name the token after "of", not after "token", so the search for "token "
  // finds just the one line below.
  for (int i = 1; i <= body_lines; ++i) p += "Line " + std::to_string(i) + " of " + m.token + "\r";
  p += "token " + m.token + "\r";
  p += "--- tosser\r * Origin: far away (2:280/300)\rSEEN-BY: 280/100 300\r\x01PATH: 280/300\r";
  p += '\0';
  return p;
}

}  // namespace

std::string InboundPacketName(int p) {
  char name[16];
  // For p = 1 this gives 00005a01.pkt. The fixed width keeps the names in the order of p when
  // sorted.
  std::snprintf(name, sizeof name, "%08x.pkt", 0x5a00 + p);
  return name;
}

// Five messages: one for each import type and one that no rule takes.
std::string InboundPacket(int p, int body_lines, Expectations& expected) {
  const std::string n = std::to_string(p);
  const FidoMessage messages[] = {
      {"All", "Piet de Vries", "Echo " + n, std::string("AREA:") + kListedEcho, "in-" + n + "-1"},
      {"anna jansen", "Piet de Vries", "Talk " + n, std::string("AREA:") + kListedTalk,
       "in-" + n + "-2"},
      {"Carla Smit", "Bert Visser", "Netmail " + n, "\x01INTL 2:280/100 2:280/300",
       "in-" + n + "-3"},
      {"PA9ZZZ @ PI8ZZZ", "Jan Peters", "Private " + n, "AREA:PR_PRIVATE", "in-" + n + "-4"},
      {"All", "Piet de Vries", "Other " + n, "AREA:OTHER.AREA", "dropped-" + n},
  };
  std::string bytes = PacketHeader(kNode);
  for (const FidoMessage& m : messages) {
    bytes += PackedMessage(m, body_lines);
    // The message for OTHER.AREA is left out of the expectations; the four others must each arrive
    // exactly once.
    if (!m.token.starts_with("dropped")) expected.imported.push_back({m.subject, m.token, ""});
  }
  // The zero word stands where the next message type would be and closes the packet.
  return bytes + Word16(0);
}

namespace {

// --- FBB's export file ---

std::string BodyLines(const std::string& token, int lines) {
  // The token comes last, just before the /EX that ends a message, so a text cut short is missed
  // as lost rather than accepted.
  std::string text;
  for (int i = 1; i <= lines; ++i)
    text += "Text line " + std::to_string(i) + " of " + token + "\r\n";
  return text + "token " + token + "\r\n/EX\r\n";
}

}  // namespace

std::string ExportBulletin(int n, int body_lines, Expectations& expected) {
  // Subject, token and id all derive from n: n = 1 gives "Bulletin 1", "bul-1" and the id
  // 5001_XX9BBS, whose number is repeated in the R: line.
  const std::string subject = "Bulletin " + std::to_string(n);
  const std::string token = "bul-" + std::to_string(n);
  const std::string number = std::to_string(5000 + n);
  expected.exported.push_back({subject, token, ""});
  return "SB ALL @ EU < XX9ZZ $" + number + "_XX9BBS\r\n" + subject + "\r\n" +
         "R:261221/2300Z @:XX9BBS.#NRW.DEU.EU #:" + number + " [Far]\r\n\r\n" +
         BodyLines(token, body_lines);
}

// The command line is addressed to FIDO; the person and the network address stand in the @TO:
// line, after the @AREA: line and before the text.
std::string ExportNetmail(int n, int body_lines, Expectations& expected) {
  const std::string subject = "Netmail " + std::to_string(n);
  const std::string token = "net-" + std::to_string(n);
  expected.exported.push_back({subject, token, ""});
  return "SP FIDO < PA1AAA\r\n" + subject + "\r\n@AREA:NETMAIL\r\n" +
         "@TO:Jan Peters (2:280/200.5)\r\n" + BodyLines(token, body_lines);
}

std::string ExportEchomail(int n, int body_lines, Expectations& expected) {
  const std::string subject = "Echo " + std::to_string(n);
  const std::string token = "echo-" + std::to_string(n);
  expected.exported.push_back({subject, token, ""});
  return "SP FIDO < PA2BBB\r\n" + subject + "\r\n@AREA:TARN.OUT\r\n@TO:All\r\n" +
         BodyLines(token, body_lines);
}

std::string ExportCircular(std::string_view sender, std::string_view token,
                           Expectations& expected) {
  // The recipients are the users to whom WriteConfiguration gives "1" in the fourth field, the
  // sender included. Each circular therefore adds three expected answers with the same token.
  for (const char* user : {"PA1AAA @ PI8ABC", "PA2BBB @ PI8XYZ", "PA4DDD @ PI8QRS"})
    expected.replies.push_back({kCircularSubject, std::string(token), user});
  return "SP SERVER < " + std::string(sender) + "\r\nALL\r\n" + BodyLines(std::string(token), 2);
}

namespace {

std::string ExportFile(const Scale& scale, Expectations& expected) {
  std::string text;
  for (int i = 1; i <= scale.bulletins; ++i) text += ExportBulletin(i, scale.body_lines, expected);
  for (int i = 1; i <= scale.netmails; ++i) text += ExportNetmail(i, scale.body_lines, expected);
  for (int i = 1; i <= scale.echomails; ++i) text += ExportEchomail(i, scale.body_lines, expected);
  // The server: two circulars, a user list, user info and the log.
  for (const char* sender : {"PA1AAA", "PA4DDD"})
    text += ExportCircular(sender, std::string("all-") + sender, expected);
  // The remaining requests have no token of their own, so a piece of the answer's text serves as
  // one. The last request names two commands in one message and must bring two separate answers.
  text += "SP SERVER < PA2BBB\r\nuserlist please\r\nthanks\r\n/EX\r\n";
  expected.replies.push_back({"** USERLIST **", "PA3CCC  Carla Smit", "PA2BBB @ PI8XYZ"});
  text += "SP SERVER < PA4DDD\r\nUSERINFO and LOG\r\n/EX\r\n";
  expected.replies.push_back({"** USER-INFO **", " Call   : PA4DDD", "PA4DDD @ PI8QRS"});
  expected.replies.push_back({"** LOG-INFO **", "LOGFILE, LAST 2 ACTIONS", "PA4DDD @ PI8QRS"});
  return text;
}

// The shared test gateway, whose directories and address the packets and
// the export file here are made for, with users and areas to convert for.
void WriteConfiguration() {
  Configuration config = TestConfiguration();
  config.Users[1] = {"PA1AAA", "Anna Jansen", "PI8ABC", "1", "", ""};
  config.Users[2] = {"PA2BBB", "Bert Visser", "PI8XYZ", "1", "", ""};
  // The one user with "0" in the fourth field, and the one that ExportCircular leaves out of its
  // recipients; change both together.
  config.Users[3] = {"PA3CCC", "Carla Smit", "PI8ABC", "0", "", ""};
  config.Users[4] = {"PA4DDD", "Dirk Bakker", "PI8QRS", "1", "", ""};
  config.FtoPAreas[1].EchoTag = kListedEcho;
  config.FtoPAreas[2].EchoTag = kListedTalk;
  config.PtoFAreas[1] = {"PKT.BUL", "+", "+"};
  SaveTestConfiguration(config);
}

// --- MAIL.IN and outbound packets, as FBB and a tosser read them ---

std::vector<std::string> SplitCrLf(std::string_view text) {
  // Text after the last CR LF is dropped, so ParseMailIn first makes sure that there is none.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.emplace_back(text.substr(start, end - start));
  }
  return lines;
}

// The id's part before '_' must reappear as the message number, and the whole id must end the
// line: an id 101_X needs both " #:101 [" and " Tarnlink $:101_X".
bool ParseRoutingLine(const std::string& line, const std::string& id) {
  const std::string number = id.substr(0, id.find('_'));
  return line.starts_with("R:") && line.find(" #:" + number + " [") != std::string::npos &&
         line.ends_with(" Tarnlink $:" + id);
}

// Moves `at` past the zero byte on success; when no zero byte follows, `at` stays where it was.
std::optional<std::string> ReadZeroText(std::string_view bytes, std::size_t& at) {
  const std::size_t zero = bytes.find('\0', at);
  if (zero == std::string_view::npos) return std::nullopt;
  std::string text(bytes.substr(at, zero - at));
  at = zero + 1;
  return text;
}

// The caller must make sure that at + 1 is inside `bytes`. The casts to unsigned keep a byte of
// 0x80 or more from being sign-extended into the other half.
std::uint16_t WordAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// --- processes ---

fs::path SelfExecutable() {
  return fs::read_symlink("/proc/self/exe");
}

// What RunProcess starts: argv[0] is the path to execute, `env` is added to the inherited
// environment, and without `kill` the child runs to its own end.
struct ProcessPlan {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;
  fs::path dir;
  rlim_t file_size_limit = RLIM_INFINITY;
  std::optional<KillPlan> kill;
};

// Gathers both output streams through one pipe until it closes, then reaps the child. An exit
// status is returned as it is and a signal as its negative, so SIGKILL gives -9. The child itself
// exits with 126 when it cannot enter the directory and 127 when execv fails.
RunResult RunProcess(const ProcessPlan& plan) {
  int pipe_fds[2];
  // Close-on-exec drops the child's original descriptors at execv; the copies that dup2 makes do
  // not inherit the flag and stay open as its output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(plan.dir.c_str()) != 0) _exit(126);
    // Inherited settings would make a nested test run write a report or skip tests as a shard, or
    // crash a run that was not meant to. They go before plan.env is applied, which may set the
    // crash variables anew.
    for (const char* name : {"GTEST_OUTPUT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
                             "TARNBRIDGE_CRASH_AFTER", "TARNBRIDGE_CRASH_TRACE"}) {
      unsetenv(name);
    }
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    for (const auto& [name, value] : plan.env) setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    if (plan.file_size_limit != RLIM_INFINITY) {
      // Soft and hard limit together, so an unprivileged program cannot raise its soft limit
      // again.
      const rlimit limit{plan.file_size_limit, plan.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    for (const std::string& arg : plan.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must give up its own write end, or read would never report the end of the output.
  close(pipe_fds[1]);
  RunResult result;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> deadline;
  bool killed = false;
  char buffer[65536];
  for (;;) {
    // Poll waits without limit until the marker has been seen, and again once the signal is sent;
    // in between it waits no longer than the time left.
    int timeout = -1;
    if (deadline && !killed) {
      const long left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        kill(pid, plan.kill->signal);
        killed = true;
      } else {
        timeout = static_cast<int>(left);
      }
    }
    pollfd watch{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&watch, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    // The wait ran out; the next round finds the deadline reached and sends the signal.
    if (ready == 0) continue;
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The output has ended, since no process holds the write end any more.
    if (got <= 0) break;
    const Clock::time_point now = Clock::now();
    result.output.append(buffer, static_cast<std::size_t>(got));
    // Records the total length so far with its time, not the length of this piece; MillisecondsTo
    // relies on the totals growing.
    result.arrivals.emplace_back(
        result.output.size(),
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
    // Searches the whole output, so a marker split over two reads is still found. The delay counts
    // from the read that completed it, and a later repeat does not restart it.
    if (plan.kill && !deadline && result.output.find(plan.kill->marker) != std::string::npos) {
      deadline = now + plan.kill->after;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

bool WriteIdMap(const char* file, const std::string& line) {
  std::ofstream out(file);
  out << line;
  // The kernel takes an id map in a single write and refuses it there; flushing now brings that
  // refusal into the returned state.
  out.flush();
  return static_cast<bool>(out);
}

// A mount namespace of our own, so that the tmpfs is seen by no one else.
bool EnterPrivateMountNamespace() {
  // Root needs no user namespace. When unshare is refused even so, the way through a user
  // namespace below is tried.
  if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0) {
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  // Both ids must be read before unshare: in a new user namespace without a map they read as the
  // overflow ids.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // An unprivileged process may write gid_map only after setgroups is denied.
  WriteIdMap("/proc/self/setgroups", "deny");
  // Maps one id: for user 1000 the line is "0 1000 1", which makes that user 0 inside the
  // namespace and so allows it to mount.
  if (!WriteIdMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) return false;
  if (!WriteIdMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) return false;
  // Makes all inherited mounts private; with shared propagation a mount made here could show up
  // outside.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Forks a child that enters its own mount namespace, mounts and runs body;
// the mounts go with the child.
int RunInPrivateMount(const std::function<bool()>& mount_there, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A code of its own lets the caller tell a system that forbids such mounts from a body that
    // failed.
    if (!EnterPrivateMountNamespace() || !mount_there()) _exit(kNoPrivateMount);
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 1;
    }
    // _exit skips the exit handlers and stream buffers copied from the parent. The parent sees
    // just the low eight bits of the code, so a body should return 0 to 255.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

std::string ReadBytes(const fs::path& path) {
  return ReadWhole(path);
}

// Searches all levels below root for temporary and lock files, comparing names without regard to
// case, and returns paths relative to root.
std::vector<std::string> OwnFilesLeft(const fs::path& root) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = Lower(entry.path().filename().string());
    if (name.ends_with(".tmp") || name.starts_with(".fbbmail.lck") || name == "fbbmail.lck") {
      left.push_back(fs::relative(entry.path(), root).string());
    }
  }
  return left;
}

ScratchDir::ScratchDir(Place place) {
  std::error_code error;
  const fs::path shm = "/dev/shm";
  // The wish for memory is dropped without an error when /dev/shm is missing or not writable; the
  // directory then goes to the usual temporary place.
  const bool memory =
      place == kInMemory && fs::is_directory(shm, error) && access(shm.c_str(), W_OK) == 0;
  const fs::path base = memory ? shm : fs::temp_directory_path();
  std::string pattern = (base / "tarnbridge-crash-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, which is why the path is taken from it
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // A destructor must not throw, so a failed removal is passed over.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Expectations PrepareGateway(const fs::path& root, const Scale& scale) {
  Expectations expected;
  // The directories and the configuration are written relative to the current directory, which
  // therefore moves to root for these steps and back afterwards.
  const fs::path previous = fs::current_path();
  fs::current_path(root);
  for (const char* dir : {kFbbImport, kExport, kInbound, kOutbound}) fs::create_directories(dir);
  WriteConfiguration();
  fs::current_path(previous);

  // Digits and nothing else, the form that PublishedProblems demands of this file.
  WriteWhole(root / "GATE_BID.BIN", "100");
  WriteWhole(root / kExport / "FBBMAIL", ExportFile(scale, expected));
  for (int p = 1; p <= scale.packets; ++p) {
    WriteWhole(root / kInbound / InboundPacketName(p),
               InboundPacket(p, scale.body_lines, expected));
  }
  // Addressed to another node: it stays for whoever it is for.
  WriteWhole(root / kInbound / "zz_other.pkt", PacketHeader(kNode + 1) + Word16(0));
  std::string info;
  for (int i = 1; i <= 3; ++i) info += "Gateway information, line " + std::to_string(i) + "\r\n";
  WriteWhole(root / "TARNBR.INF", info);
  WriteWhole(root / "TARNBR.LOG",
             "***** TARNBR LOGFILE *** FIDONET <-> PACKET RADIO   GATEWAY *****************\r\n"
             "\r\n21 Dec 26  22:00:00 F>P MsgType 1/2/3/4: 0/0/0/0\r\n"
             "P>F Packet/Echom./Netm./Email/Server: 0/0/0/0/0\r\n"
             "Last BID: 99,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 0\r\n");
  return expected;
}

RunResult RunTestChild(const fs::path& dir, const ChildOptions& options) {
  ProcessPlan plan;
  plan.argv = {SelfExecutable().string(), "--gtest_also_run_disabled_tests",
               "--gtest_filter=" + options.gtest_filter};
  plan.dir = dir;
  plan.file_size_limit = options.file_size_limit;
  plan.env.emplace_back("TARNBRIDGE_CRASH_RUN", std::to_string(options.run_index));
  // Zero means no planned crash: the variable is then not set at all, and RunProcess has already
  // removed an inherited one.
  if (options.crash_after > 0) {
    plan.env.emplace_back("TARNBRIDGE_CRASH_AFTER", std::to_string(options.crash_after));
  }
  if (!options.crash_trace.empty()) {
    plan.env.emplace_back("TARNBRIDGE_CRASH_TRACE", options.crash_trace.string());
  }
  return RunProcess(plan);
}

RunResult RunRealProgram(const fs::path& dir, std::optional<KillPlan> kill,
                         const fs::path& crash_trace, int crash_after) {
  ProcessPlan plan;
  plan.argv = {TARNBRIDGE_BINARY, "run"};
  if (!crash_trace.empty()) plan.env.emplace_back("TARNBRIDGE_CRASH_TRACE", crash_trace.string());
  if (crash_after > 0) plan.env.emplace_back("TARNBRIDGE_CRASH_AFTER", std::to_string(crash_after));
  plan.dir = dir;
  plan.kill = std::move(kill);
  return RunProcess(plan);
}

// Finds the first read that reached the end of the text: for five characters found at offset 100
// it is the first total of 105 or more. Returns -1 when the text never came.
long RunResult::MillisecondsTo(std::string_view text) const {
  const std::size_t at = output.find(text);
  if (at == std::string::npos) return -1;
  for (const auto& [end, milliseconds] : arrivals) {
    if (end >= at + text.size()) return milliseconds;
  }
  return -1;
}

int RunWithPrivateTmpfs(const fs::path& mount_point, std::size_t size,
                        int (*body)(const fs::path&, void*), void* context) {
  const std::string options = "size=" + std::to_string(size);
  // The tmpfs exists for the forked child alone, so what `body` changes in memory is lost to the
  // caller; its return code is the one thing that comes back.
  return RunInPrivateMount(
      [&] { return mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) == 0; },
      [&] { return body(mount_point, context); });
}

void FillDiskLeaving(const fs::path& ballast, std::size_t free_bytes) {
  std::ofstream out(ballast, std::ios::binary);
  const std::string block(4096, 'b');
  // Ends when a write fails, so `ballast` has to lie on a small file system such as that of
  // RunWithPrivateTmpfs.
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
  out.close();
  const std::uintmax_t size = fs::file_size(ballast);
  // Gives back the wanted space by shortening the file: 1000000 bytes with 4096 to free become
  // 995904. The comparison keeps the unsigned subtraction from wrapping when the file is smaller.
  fs::resize_file(ballast, size > free_bytes ? size - free_bytes : 0);
}

int RunWithReadOnlyDirectory(const fs::path& dir, int (*body)(void*), void* context) {
  return RunInPrivateMount(
      [&] {
        // A bind mount ignores the read-only flag when it is first made, so the directory is bound
        // onto itself and that mount is then remounted read-only.
        return mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      },
      [&] { return body(context); });
}

// Reads messages of a command line, a subject, a routing line with an empty line after it if the
// command carries an id, and a body up to /EX. An empty text is valid and gives no messages; at
// the first error `problem` is set and nothing is returned.
std::optional<std::vector<MailInMessage>> ParseMailIn(std::string_view text, std::string* problem) {
  const auto fail = [problem](std::string why) {
    *problem = std::move(why);
    return std::nullopt;
  };
  if (!text.empty() && !text.ends_with("\r\n")) return fail("MAIL.IN ends inside a line");
  const std::vector<std::string> lines = SplitCrLf(text);
  std::vector<MailInMessage> messages;
  std::size_t at = 0;
  while (at < lines.size()) {
    MailInMessage m;
    m.command = lines[at++];
    if (!m.command.starts_with("SP ") && !m.command.starts_with("SB ")) {
      return fail("MAIL.IN line " + std::to_string(at) + " is no command line: " + m.command);
    }
    if (at == lines.size()) return fail("MAIL.IN ends after a command line");
    m.subject = lines[at++];
    // Takes the last " $", so "SP X < Y $101_Z" has the id 101_Z. A command without one needs no
    // routing line and leaves bid_id empty.
    if (const std::size_t dollar = m.command.rfind(" $"); dollar != std::string::npos) {
      m.bid_id = m.command.substr(dollar + 2);
      if (at + 1 >= lines.size() || !ParseRoutingLine(lines[at], m.bid_id) ||
          !lines[at + 1].empty()) {
        return fail("MAIL.IN message " + m.command + " lacks its routing line");
      }
      // Skips the routing line and the empty line, so neither becomes part of the body that
      // Problems compares.
      at += 2;
    }
    bool ended = false;
    while (at < lines.size()) {
      const std::string& line = lines[at++];
      if (line == "/EX") {
        ended = true;
        break;
      }
      m.body += line + "\r\n";
    }
    if (!ended) return fail("MAIL.IN ends inside the message " + m.command);
    messages.push_back(std::move(m));
  }
  return messages;
}

// Walks the packet to its closing zero word and demands that the file ends right there. A header
// with only that word, 60 bytes, is valid and holds no messages.
std::optional<std::vector<PacketMessage>> ParsePacket(std::string_view bytes,
                                                      std::string* problem) {
  const auto fail = [problem](std::string why) {
    *problem = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() < kPacketHeaderSize + 2) return fail("shorter than a header and its end");
  std::vector<PacketMessage> messages;
  std::size_t at = kPacketHeaderSize;
  for (;;) {
    if (at + 2 > bytes.size()) return fail("ends without its closing zero word");
    const std::uint16_t type = WordAt(bytes, at);
    if (type == 0) {
      if (at + 2 != bytes.size()) return fail("bytes after the closing zero word");
      return messages;
    }
    if (type != 2)
      return fail("message type " + std::to_string(type) + " at " + std::to_string(at));
    // Steps over the seven words, the type just read among them, and the date: 14 + 20 = 34 bytes.
    at += kPackedFixedSize + kPackedDateSize;
    if (at > bytes.size()) return fail("ends inside a message header");
    PacketMessage m;
    for (std::string* field : {&m.to, &m.from, &m.subject, &m.text}) {
      std::optional<std::string> text = ReadZeroText(bytes, at);
      if (!text) return fail("ends inside a message");
      *field = std::move(*text);
    }
    messages.push_back(std::move(m));
  }
}

// Plays the receiving side: reads MAIL.IN, keeps its text for Problems and removes the file, so
// that the next run starts a new one. A broken text is kept as well, with its problem noted now;
// without a file nothing happens.
void Installation::FbbImports() {
  const std::optional<fs::path> file = FindNamed(root_ / kFbbImport, "mail.in");
  if (!file) return;
  std::string text = ReadWhole(*file);
  std::string problem;
  if (!ParseMailIn(text, &problem)) import_problems_.push_back("FBB imported: " + problem);
  imports_.push_back(std::move(text));
  fs::remove(*file);
}

// Judges whether the published files are whole, not whether mail was lost or repeated, so it also
// applies to the state that an interrupted run leaves behind.
std::vector<std::string> Installation::PublishedProblems() const {
  std::vector<std::string> problems;
  for (const fs::path& packet :
       FilesIn(root_ / kOutbound, [](const std::string& name) { return name.ends_with(".pkt"); })) {
    std::string problem;
    if (!ParsePacket(ReadWhole(packet), &problem)) {
      problems.push_back("half a packet " + packet.filename().string() + ": " + problem);
    }
  }
  if (const std::optional<fs::path> file = FindNamed(root_ / kFbbImport, "mail.in")) {
    std::string problem;
    if (!ParseMailIn(ReadWhole(*file), &problem))
      problems.push_back("FBB would import: " + problem);
  }
  // The exact sizes in bytes; a configuration file that is missing, cut short or too long is
  // reported alike.
  const std::pair<const char*, std::uintmax_t> configuration[] = {{"gate_bbs.cfg", 366},
                                                                  {"gate_usr.cfg", 6150},
                                                                  {"gate_arp.cfg", 1050},
                                                                  {"gate_arf.cfg", 6050}};
  for (const auto& [name, size] : configuration) {
    const std::optional<fs::path> file = FindNamed(root_, name);
    if (!file || fs::file_size(*file) != size) problems.push_back(std::string(name) + " not whole");
  }
  const std::optional<fs::path> bid = FindNamed(root_, "gate_bid.bin");
  const std::string bid_text = bid ? ReadWhole(*bid) : "";
  // The test for empty has to stand by itself, because all_of is true for an empty text. A missing
  // file arrives here as empty too.
  if (bid_text.empty() || !std::all_of(bid_text.begin(), bid_text.end(), ::isdigit)) {
    problems.push_back("GATE_BID.BIN holds \"" + bid_text + "\"");
  }
  return problems;
}

std::vector<std::string> Installation::Problems() const {
  std::vector<std::string> problems = PublishedProblems();
  problems.insert(problems.end(), import_problems_.begin(), import_problems_.end());

  // Messages by subject, and the tokens that arrived in MAIL.IN.
  std::multimap<std::string, std::string> packed;
  for (const fs::path& packet :
       FilesIn(root_ / kOutbound, [](const std::string& name) { return name.ends_with(".pkt"); })) {
    std::string ignored;
    // A packet that does not parse is passed over here, since PublishedProblems has already named
    // it.
    if (auto messages = ParsePacket(ReadWhole(packet), &ignored)) {
      for (PacketMessage& m : *messages) packed.emplace(m.subject, std::move(m.text));
    }
  }
  for (const Expected& e : expected_.exported) {
    const auto [first, last] = packed.equal_range(e.subject);
    const auto found = std::count_if(first, last, [&e](const auto& entry) {
      // The closing "\r" makes the match exact: "token net-1\r" is not found in the line of
      // net-10.
      return Contains(entry.second, "token " + e.token + "\r");
    });
    if (found == 0) problems.push_back("lost from FBBMAIL: " + e.subject);
    if (found > 1) problems.push_back("exported " + std::to_string(found) + " times: " + e.subject);
  }

  // Delivered is what FbbImports has collected, plus a MAIL.IN that still lies directly under
  // root.
  std::vector<std::string> texts = imports_;
  if (const std::optional<fs::path> left = FindNamed(root_, "mail.in")) {
    texts.push_back(ReadWhole(*left));
    std::string problem;
    if (!ParseMailIn(texts.back(), &problem)) problems.push_back("MAIL.IN left: " + problem);
  }
  std::vector<MailInMessage> delivered;
  for (const std::string& text : texts) {
    std::string ignored;
    if (auto messages = ParseMailIn(text, &ignored)) {
      delivered.insert(delivered.end(), messages->begin(), messages->end());
    }
  }
  std::map<std::string, int> tokens;
  for (const MailInMessage& m : delivered) {
    // Counts each token line over all delivered bodies. "token " has six characters, so from
    // "token in-1-1" the key in-1-1 is cut.
    for (std::size_t at = m.body.find("token "); at != std::string::npos;
         at = m.body.find("token ", at + 1)) {
      const std::size_t end = m.body.find("\r\n", at);
      ++tokens[m.body.substr(at + 6, end - at - 6)];
    }
  }
  for (const Expected& e : expected_.imported) {
    // A token that never arrived is added here with the count zero, which reports it as lost.
    const int found = tokens[e.token];
    if (found == 0) problems.push_back("lost from the inbound packets: " + e.subject);
    if (found > 1) problems.push_back("imported " + std::to_string(found) + " times: " + e.subject);
  }
  for (const Expected& e : expected_.replies) {
    // The circulars share subject and addressees, so the token has to match too; it tells the one
    // sent by PA1AAA from the one by PA4DDD.
    const auto found =
        std::count_if(delivered.begin(), delivered.end(), [&e](const MailInMessage& m) {
          return m.command.starts_with("SP " + e.addressee + " < SERVER $") &&
                 m.subject == e.subject && Contains(m.body, e.token);
        });
    const std::string answer = e.subject + " to " + e.addressee;
    if (found == 0) problems.push_back("server answer lost: " + answer);
    if (found > 1)
      problems.push_back("server answer given " + std::to_string(found) + " times: " + answer);
  }
  // Every message once; and no id on two different messages, which would
  // make FBB drop the second.
  std::map<std::string, const MailInMessage*> ids;
  for (const MailInMessage& m : delivered) {
    if (m.bid_id.empty()) continue;
    const auto [entry, first] = ids.emplace(m.bid_id, &m);
    const MailInMessage& seen = *entry->second;
    // An identical repeat under the same id is no clash and is not reported here; the counts above
    // deal with repeats.
    if (!first && (seen.command != m.command || seen.subject != m.subject || seen.body != m.body)) {
      problems.push_back("bulletin id " + m.bid_id + " stands on two messages");
    }
  }

  const std::vector<std::string> left = WorkLeft(root_);
  problems.insert(problems.end(), left.begin(), left.end());
  return problems;
}

// Names the input that a completed run should have used up: the export file under either name, its
// locks, the inbound packets and GATE_ALL.IMP.
std::vector<std::string> WorkLeft(const fs::path& root) {
  std::vector<std::string> left;
  if (FindNamed(root / kExport, "fbbmail")) left.push_back("FBBMAIL still there");
  if (FindNamed(root / kExport, "fbbmail.run")) left.push_back("taken FBBMAIL still there");
  if (!FilesIn(root / kExport, [](const std::string& name) {
         return name.ends_with(".lck");
       }).empty()) {
    left.push_back("export file still locked");
  }
  const auto inbound =
      FilesIn(root / kInbound, [](const std::string& name) { return name.ends_with(".pkt"); });
  // The packet for the other node must be the one left. The size is tested first, so front() is
  // not called on an empty list; the reported count includes that packet when it is there.
  if (inbound.size() != 1 || inbound.front().filename() != "zz_other.pkt") {
    left.push_back(std::to_string(inbound.size()) + " inbound packets left");
  }
  if (FindNamed(root, "gate_all.imp")) left.push_back("GATE_ALL.IMP still there");
  return left;
}

}  // namespace crash
