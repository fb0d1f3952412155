// A whole gateway installation for the crash and full-disk tests: a working
// directory with configuration, FBB's export file, inbound packets, the
// sysop's texts and a log; children that run a conversion in it (crashing on
// the file-system hook, under a file-size limit, or killed); and the checks
// of what a mailer, FBB and the next run find afterwards. Packets and
// MAIL.IN are built and parsed here from their byte layouts, independently
// of the gateway's own readers and writers.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crash {

// How much mail the installation holds.
struct Scale {
  int bulletins = 4;   // from an unregistered sender, with routing lines
  int netmails = 2;    // registered user, @AREA:NETMAIL
  int echomails = 2;   // registered user, @AREA:<echo>
  int packets = 60;    // inbound packets addressed to the gateway
  int body_lines = 3;  // text lines per message besides its token
};

// One message that must arrive: a unique token in its text, and for export
// messages the subject it goes under.
struct Expected {
  std::string subject;
  std::string token;
  std::string addressee;  // MAIL.IN command-line addressee, for server mail
};

struct Expectations {
  std::vector<Expected> exported;  // FBBMAIL messages into a packet
  std::vector<Expected> imported;  // inbound messages into MAIL.IN
  std::vector<Expected> replies;   // server answers and circulars
};

// Writes the installation into `root` (which must exist) and says what its
// conversion must deliver.
Expectations PrepareGateway(const std::filesystem::path& root, const Scale& scale);

// The pieces PrepareGateway writes, for tests that feed more mail between
// runs: each is numbered (`n`, `p`) so that its tokens are new, and adds
// what it must deliver to `expected`.
std::string ExportBulletin(int n, int body_lines, Expectations& expected);
std::string ExportNetmail(int n, int body_lines, Expectations& expected);
std::string ExportEchomail(int n, int body_lines, Expectations& expected);
// A request to SERVER for a circular to every user with personal mail; a
// registered `sender`.
std::string ExportCircular(std::string_view sender, std::string_view token, Expectations& expected);
std::string InboundPacket(int p, int body_lines, Expectations& expected);
std::string InboundPacketName(int p);

struct RunResult {
  int status = -1;  // exit code, or -signal
  std::string output;
  // When each piece of the output arrived: its end offset and the
  // milliseconds since the start.
  std::vector<std::pair<std::size_t, long>> arrivals;

  // Milliseconds from the start until `text` had appeared; -1 when it never did.
  long MillisecondsTo(std::string_view text) const;
};

// Sends `signal` to the program `after` the first appearance of `marker` in
// its output.
struct KillPlan {
  std::string marker;
  std::chrono::milliseconds after;
  int signal = SIGKILL;
};

struct ChildOptions {
  std::string gtest_filter;
  int crash_after = 0;  // TARNBRIDGE_CRASH_AFTER; 0: no crash
  int run_index = 0;    // advances the child's virtual clock
  rlim_t file_size_limit = RLIM_INFINITY;
  std::filesystem::path crash_trace = {};  // TARNBRIDGE_CRASH_TRACE, when not empty
};

// Runs one disabled test of this binary in a new process in `dir`.
RunResult RunTestChild(const std::filesystem::path& dir, const ChildOptions& options);
// Runs the built program unattended in `dir`, as FBB's batch job would;
// with `crash_after`, killed by the crash hook before that change.
RunResult RunRealProgram(const std::filesystem::path& dir, std::optional<KillPlan> kill = {},
                         const std::filesystem::path& crash_trace = {}, int crash_after = 0);

// Runs `body` in a child that sees a fresh tmpfs mounted on `mount_point`
// with `size` bytes (a private mount namespace). The tmpfs disappears with
// the child, so body copies out what the parent needs. The result is body's
// exit code, or kNoPrivateMount when this machine allows no such mount.
constexpr int kNoPrivateMount = 77;
int RunWithPrivateTmpfs(const std::filesystem::path& mount_point, std::size_t size,
                        int (*body)(const std::filesystem::path& mount_point, void* context),
                        void* context);
// Fills the disk `ballast` is on with that file, then frees `free_bytes` of
// it again.
void FillDiskLeaving(const std::filesystem::path& ballast, std::size_t free_bytes);
// Runs `body` in a child that sees `dir` read-only (a read-only bind mount
// in a private mount namespace), which stops root as well. The result as
// above.
int RunWithReadOnlyDirectory(const std::filesystem::path& dir, int (*body)(void* context),
                             void* context);

// A fresh directory for one installation, removed afterwards. It lies in
// memory (/dev/shm) where there is one: a process that stops loses nothing
// the kernel holds, and the runs' syncs then cost nothing.
class ScratchDir {
 public:
  enum Place { kInMemory, kOnDisk };
  explicit ScratchDir(Place place = kInMemory);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What FBB, the mailer and the sysop see of an installation across runs.
class Installation {
 public:
  Installation(std::filesystem::path root, Expectations expected)
      : root_(std::move(root)), expected_(std::move(expected)) {}

  const std::filesystem::path& root() const { return root_; }
  // FBB takes MAIL.IN from its import directory; a problem with the file
  // (anything but whole messages) is recorded.
  void FbbImports();
  // Everything that must hold after a run that completed: each problem is
  // one line.
  std::vector<std::string> Problems() const;
  // What must hold at any moment, even right after a crash.
  std::vector<std::string> PublishedProblems() const;
  const std::vector<std::string>& fbb_imports() const { return imports_; }

 private:
  std::filesystem::path root_;
  Expectations expected_;
  std::vector<std::string> imports_;
  std::vector<std::string> import_problems_;
};

// A message of MAIL.IN as FBB reads it.
struct MailInMessage {
  std::string command;
  std::string subject;
  std::string bid_id;  // "<number>_<call>", empty without a bulletin id
  std::string body;    // the lines after the routing header, CR LF joined
};

// The messages of a MAIL.IN; nullopt (and *problem) when anything but
// complete messages stands in it.
std::optional<std::vector<MailInMessage>> ParseMailIn(std::string_view text, std::string* problem);

struct PacketMessage {
  std::string to, from, subject, text;
};

// The messages of a type-2 packet; nullopt (and *problem) unless the bytes
// are a header, whole packed messages and the closing zero word.
std::optional<std::vector<PacketMessage>> ParsePacket(std::string_view bytes, std::string* problem);

std::string ReadBytes(const std::filesystem::path& path);

// What a run that completed leaves undone below `root`: FBB's export file
// (taken or not) or its lock, inbound packets for the gateway, a circular
// being collected. Each is one line.
std::vector<std::string> WorkLeft(const std::filesystem::path& root);

// What only a run in progress may hold, anywhere below `root`: the lock on
// FBB's export file in any letter case, its drafts, unfinished packets and
// replacements (".tmp"). The run lock is not among them: it stays by design.
std::vector<std::string> OwnFilesLeft(const std::filesystem::path& root);

// The directories of TestConfiguration, which the installation's gateway
// uses, inside its working directory.
inline constexpr char kOutbound[] = "OUT";
inline constexpr char kInbound[] = "IN";
inline constexpr char kFbbImport[] = "FBB";
inline constexpr char kExport[] = "EXPORT";

}  // namespace crash
