// tarnbridge --check, the real program on copies of the demo working
// directory, over the states in which a run goes ahead, leaves mail waiting
// or fails: its status code, first line and findings, each case under a
// short timeout and with not one file or directory touched (FBB's and the
// mailer's directories lie inside the demo). As root the demo belongs to
// nobody, the gateway's user, and every case is checked once as nobody and
// once as a monitoring user (daemon) who may only read: both must get the
// same answer. Without root the test's own user is the gateway's, and the
// permission model has its own table (file_access_test.cpp).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// What counts as a change to a file or directory. Access times are left out, so that the check may
// read files without failing the comparison.
struct Entry {
  fs::file_type type;
  std::uintmax_t size;
  fs::file_time_type mtime;
  fs::perms perms;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};

using Snapshot = std::map<std::string, Entry>;

// Maps each path below `top`, relative to it, to its state, so that two calls can be compared with
// ==. The walk does not follow links to directories.
Snapshot Take(const fs::path& top, const ScopedWorkDir& dir) {
  Snapshot snapshot;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
    // The status of a link itself and not of its target, which in one case does not exist.
    const fs::file_status status = e.symlink_status();
    const bool regular = status.type() == fs::file_type::regular;
    // Size and bytes are taken from regular files alone: file_size fails on a FIFO and reading one
    // would block. A link gets an empty time because last_write_time follows it and would throw on
    // a dangling one. A file this user may not read is entered with no bytes; its size, time and
    // mode still show a change.
    snapshot[fs::relative(e.path(), top).string()] = {
        status.type(), regular ? e.file_size() : 0,
        status.type() == fs::file_type::symlink ? fs::file_time_type() : e.last_write_time(),
        status.permissions(),
        regular && access(e.path().c_str(), R_OK) == 0 ? dir.ReadFile(e.path()) : ""};
  }
  // The iterator leaves out `top` itself. Its time matters, since creating or deleting an entry
  // directly in it moves that time.
  snapshot["."] = {fs::file_type::directory, 0, fs::last_write_time(top),
                   fs::status(top).permissions(), ""};
  return snapshot;
}

struct CheckResult {
  int status = -1;
  std::string out;
  // Without a line end find gives npos, and the whole output is the first line.
  std::string first_line() const { return out.substr(0, out.find('\n')); }
};

constexpr int kHung = 124;  // timeout(1)'s status

// `as` runs the program as another user ("" for the test's own).
CheckResult RunCheck(const ScopedWorkDir& dir, const fs::path& work, const std::string& as) {
  // Beside the demo and not in it, so that writing the output does not show up as a change in the
  // snapshots.
  const fs::path out = dir.path() / "check.out";
  std::string user;
  // Numeric ids go to setpriv, and --clear-groups drops root's supplementary groups, through which
  // the other user could otherwise still get at files.
  if (!as.empty()) {
    const passwd* entry = getpwnam(as.c_str());
    user = "setpriv --reuid=" + std::to_string(entry->pw_uid) +
           " --regid=" + std::to_string(entry->pw_gid) + " --clear-groups ";
  }
  // The shell opens the output file before setpriv changes the user, so that user needs no right
  // to write there. Input from /dev/null gives a program that asks something an end of file
  // instead of a wait, and stderr joins stdout so that both are searched.
  const std::string command = "cd '" + work.string() + "' && timeout 10 " + user +
                              "'" TARNBRIDGE_BINARY "' --check </dev/null >'" + out.string() +
                              "' 2>&1";
  // system returns a wait status, not an exit code; timeout's own 124 comes through as the exit
  // code, while a shell ended by a signal gives -1.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.ReadFile(out)};
}

// Matches whole lines: the line ends added on both sides keep part of a line from matching, and
// the one put before the output lets its first line match too.
bool Has(const CheckResult& result, std::string_view line) {
  return ("\n" + result.out).find("\n" + std::string(line) + "\n") != std::string::npos;
}

bool AsRoot() {
  return geteuid() == 0;
}

// The gateway's user and the monitoring user when the test may switch.
constexpr char kGateway[] = "nobody";
constexpr char kMonitor[] = "daemon";

// The name that the findings must show where a case has "%": the owner of the demo, which without
// root is the user running the test.
std::string GatewayName() {
  return AsRoot() ? kGateway : getpwuid(geteuid())->pw_name;
}

// lchown changes a link itself, where chown would follow it to its target. A failed ASSERT leaves
// this function and not the test, which goes on with the failure recorded.
void Own(const fs::path& path) {
  if (!AsRoot()) return;
  const passwd* user = getpwnam(kGateway);
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(lchown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
}

// The iterator does not visit `top`, so it is handed over on its own.
void OwnAll(const fs::path& top) {
  Own(top);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) Own(e.path());
}

// mkfifo fails on an existing name, so a file of the demo is removed first; where there is none,
// remove does nothing. A blocking open of a FIFO for reading waits for a writer, and a check that
// did so would run into the timeout.
void Fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
  Own(path);
}

// The temporary stream closes at the end of its statement, so the bytes are on file before the
// owner changes. As root, a file made without Own would stay root's and test something else.
void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  Own(path);
}

// Replaces all permission bits, so the value passed must hold every right that is to remain.
void Mode(const fs::path& path, fs::perms perms) {
  fs::permissions(path, perms);
}

// 0555: can be listed and entered by everyone, but takes no new file and lets none be deleted; the
// root user is not bound by it.
constexpr fs::perms kReadOnlyDir = fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
// 0444, readable for everyone, so the monitoring user sees the same contents as the owner.
constexpr fs::perms kReadOnlyFile =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Also what a case made read-only, for a test that is not root.
void Remove(const fs::path& top) {
  // Deleting entries needs write permission on their directory. The top is opened up before the
  // walk, and each directory below it in the loop body, before the iterator's next step enters it.
  fs::permissions(top, fs::perms::owner_all, fs::perm_options::add);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
    if (e.symlink_status().type() == fs::file_type::directory)
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  }
  fs::remove_all(top);
}

// One state of the demo and the answer expected for it. `prepare` gets a fresh copy that already
// belongs to the gateway's user, so whatever it adds must be given an owner by Write, Fifo or Own
// unless the owner is the point of the case.
struct Case {
  const char* what;
  std::function<void(const fs::path& demo)> prepare;
  int status;
  // The first line starts with this; the user's name stands for "%".
  std::string first_line;
  // Each must appear as a whole line of the output; their order is not checked.
  std::vector<std::string> lines = {};
  // Set where the state depends on a second user: a file of another owner, or rights that leave
  // out the monitoring user. Such a case is skipped without root.
  bool needs_root = false;
  // What the monitoring user gets when it cannot see what the gateway's
  // user sees: the check says it could not look.
  std::optional<int> monitor_status = std::nullopt;
};

// Replaces each "%", so "working directory writable for %" becomes "working directory writable for
// nobody" under root. Text without one comes back unchanged.
std::string WithUser(std::string text) {
  for (std::size_t at; (at = text.find('%')) != std::string::npos;)
    text.replace(at, 1, GatewayName());
  return text;
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0755 on the directory around the demo: nobody and daemon have to pass through it to reach
    // the copy.
    fs::permissions(dir_.path(), kReadOnlyDir | fs::perms::owner_write);
    // Copying without an overwrite option fails on files that exist, so a second SetUp needs the
    // old demo removed first.
    fs::copy(fs::path(TARNBRIDGE_SOURCE_ROOT) / "examples/demo", demo_,
             fs::copy_options::recursive);
    // The placeholder files would make directories that should be empty hold a file.
    for (const auto& e : fs::recursive_directory_iterator(demo_)) {
      if (e.path().filename() == ".keep") fs::remove(e.path());
    }
    // Comes last, as everything copied by root belongs to root until then.
    OwnAll(demo_);
  }

  // Runs the check as `as` and fails the test if it hung or anything in
  // the demo differs afterwards.
  CheckResult Check(const std::string& as = "") {
    // Taken right around the run, and by the test's own user, so a monitoring user's missing
    // rights do not narrow what is compared.
    const Snapshot before = Take(demo_, dir_);
    const CheckResult result = RunCheck(dir_, demo_, as);
    EXPECT_NE(result.status, kHung) << "the check hangs";
    // Even a file created and deleted again is noticed, by the changed time of its directory.
    EXPECT_EQ(Take(demo_, dir_), before) << "the check changed the working directory";
    // Escape starts the terminal's control sequences; the output must be plain text for whoever
    // collects it.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "terminal controls in:\n"
                                                          << result.out;
    return result;
  }

  void Expect(const Case& c, const CheckResult& result, int status) {
    EXPECT_EQ(result.status, status) << result.out;
    // With a status other than the case's own, as with 3 for the monitoring user where the case
    // has 0, the check says something else, and the case's texts do not apply.
    if (status != c.status) return;
    EXPECT_TRUE(result.first_line().starts_with(WithUser(c.first_line))) << result.out;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Has(result, WithUser(line))) << WithUser(line) << "\nin:\n" << result.out;
    }
  }

  ScopedWorkDir dir_;
  // Built from dir_, which therefore has to stay declared before it.
  fs::path demo_ = dir_.path() / "demo";
};

// The demo's inbound packet with its header's destination node changed.
std::string PacketForNode(const fs::path& demo, unsigned node) {
  std::ifstream in(demo / "fido/in/0a1b2c3d.pkt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The node is stored low byte first: 5 gives the bytes 5 and 0, and 300 would give 44 and 1. The
  // net is left as it was, so the finding names 2:280/5.0.
  bytes[2] = static_cast<char>(node & 0xff);
  bytes[3] = static_cast<char>(node >> 8);
  return bytes;
}

const char kCritical[] = "TARNBRIDGE CRITICAL - a run would not go ahead: ";
const char kWarning[] = "TARNBRIDGE WARNING - a run would go ahead, but ";
// Names the case and also marks it: the test loop compares `what` with this text to know when to
// take the lock.
const char kRunInProgress[] = "a run in progress";  // the test holds the run lock
// Used for write-protected files as well as for FIFOs, since both end in error 5.
const char kFifoRefused[] = "Runtime error 5 (File access denied) on ";

// Status 0 goes with OK, 1 with WARNING and 2 with CRITICAL in the first line; 3, UNKNOWN, appears
// as a monitoring user's answer. Each case starts from a fresh demo, so their order does not
// matter. The first line names one finding, and further ones are listed under `lines`.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"the demo",
       [](const fs::path&) {},
       0,
       "TARNBRIDGE OK - a run would go ahead",
       {"info    gateway user: %, the owner of the working directory",
        "ok      integrity: directories (.PKT GetDIR \"FIDO\\IN\", .PKT PutDIR \"FIDO\\OUT\", "
        "MAIL.IN-DIR \"FBB\\IMPORT\", FBB-ExportfileDIR \"FBB\\EXPORT\")",
        "ok      bulletin ids: GATE_BID.BIN holds 100",
        "ok      run lock: no other run holds tarnbr.lck",
        "ok      directory: working directory writable for %",
        "info    FBBMAIL: FBB\\EXPORT\\FBBMAIL waits: 1176 bytes, 4 messages",
        "info    FBB lock: FBB does not hold FBBMAIL.lck",
        "info    packets: 1 in FIDO\\IN, 1 for this node, 0 skipped",
        "ok      MAIL.IN: none waits unimported in FBB\\IMPORT",
        "info    last run: TARNBR.LOG not found", "ok      result: a run would go ahead"}},
      {"a broken configuration",
       [](const fs::path& d) {
         // Two faults at once: the first line names the configuration files, yet the directories
         // must be reported too, and the origin line as ok, so the check has to go on after its
         // first failure.
         fs::remove(d / "GATE_ARF.CFG");
         fs::remove_all(d / "fido" / "out");
       },
       2,
       std::string(kCritical) + "integrity: configuration files",
       {"FAILED  integrity: configuration files (GATE_BBS.CFG, GATE_USR.CFG, GATE_ARP.CFG, "
        "GATE_ARF.CFG): GATE_BBS.CFG/GATE_USR.CFG/GATE_ARP.CFG or GATE_ARF not Found!",
        "FAILED  integrity: directories (.PKT GetDIR \"FIDO\\IN\", .PKT PutDIR \"FIDO\\OUT\", "
        "MAIL.IN-DIR \"FBB\\IMPORT\", FBB-ExportfileDIR \"FBB\\EXPORT\"): 1 or more DIRs not "
        "found or not set !",
        "ok      integrity: origin line (Origin \"DB0TRB packet radio gateway, Tarnstadt "
        "(2:280/100)\")",
        "FAILED  result: a run would not go ahead"}},
      {"a configuration file cut short",
       [](const fs::path& d) { fs::resize_file(d / "GATE_BBS.CFG", 100); }, 2,
       std::string(kCritical) + "configuration: Runtime error 100 (Disk Read Error) on "
                                "GATE_BBS.CFG: a run stops with the fatal error report"},
      {"GATE_BID.BIN missing", [](const fs::path& d) { fs::remove(d / "GATE_BID.BIN"); }, 2,
       std::string(kCritical) +
           "bulletin ids: GATE_BID.BIN not found: an unattended run halts at the first-run "
           "dialog"},
      {kRunInProgress,
       [](const fs::path&) {},
       1,
       std::string(kWarning) + "run lock: another run holds tarnbr.lck: a run now does nothing",
       {"warning result: a run would go ahead, with the warnings above"}},
      {"MAIL.IN waits here, FBB's directory read-only",
       [](const fs::path& d) {
         // 19 + 3 + 5 bytes with the line ends, the 27 that the finding reports.
         Write(d / "mail.in", "SP DK2XY < SERVER\r\nx\r\n/EX\r\n");
         Mode(d / "fbb/import", kReadOnlyDir);
       },
       1,
       std::string(kWarning) + "directory: MAIL.IN-DIR \"FBB\\IMPORT\" not writable for %",
       {"warning MAIL.IN: MAIL.IN waits in the working directory (27 bytes): FBB\\IMPORT takes "
        "no new file"}},
      {"the working directory read-only",
       [](const fs::path& d) { Mode(d, kReadOnlyDir); },
       2,
       std::string(kCritical) + "run lock: tarnbr.lck cannot be locked by %",
       {"FAILED  directory: working directory not writable for %: a run cannot lock, keep its "
        "bulletin ids, log or write MAIL.IN"}},
      {"FBB's export directory read-only",
       [](const fs::path& d) { Mode(d / "fbb/export", kReadOnlyDir); }, 2,
       std::string(kCritical) + "directory: FBB-ExportfileDIR \"FBB\\EXPORT\" not writable for "
                                "%: a run stops with error 5 when it takes FBBMAIL"},
      {"the outbound read-only", [](const fs::path& d) { Mode(d / "fido/out", kReadOnlyDir); }, 2,
       std::string(kCritical) + "directory: .PKT PutDIR \"FIDO\\OUT\" not writable for %"},
      {"the inbound read-only",
       [](const fs::path& d) { Mode(d / "fido/in", kReadOnlyDir); },
       1,
       std::string(kWarning) + "directory: .PKT GetDIR \"FIDO\\IN\" not writable for %",
       {"warning packet: 0a1b2c3d.pkt: cannot be deleted (for 2:280/100.0): left in the "
        "inbound"}},
      {"FBB's import directory read-only",
       [](const fs::path& d) { Mode(d / "fbb/import", kReadOnlyDir); }, 1,
       std::string(kWarning) + "directory: MAIL.IN-DIR \"FBB\\IMPORT\" not writable for %: "
                               "MAIL.IN stays in the working directory"},
      {"the inbound listed by its owner only",
       [](const fs::path& d) { Mode(d / "fido/in", fs::perms::owner_all); },
       0,
       "TARNBRIDGE OK - a run would go ahead",
       {},
       true,
       3},
      {"an inbound packet readable for its owner only",
       [](const fs::path& d) {
         // 0600: the owner reads the packet and gets 0, while the monitoring user cannot tell what
         // it is for and must get 3 instead of a finding about the gateway.
         Mode(d / "fido/in/0a1b2c3d.pkt", fs::perms::owner_read | fs::perms::owner_write);
       },
       0,
       "TARNBRIDGE OK - a run would go ahead",
       {},
       true,
       3},
      {"a configuration file readable for its owner only",
       [](const fs::path& d) {
         Mode(d / "GATE_USR.CFG", fs::perms::owner_read | fs::perms::owner_write);
       },
       0,
       "TARNBRIDGE OK - a run would go ahead",
       {},
       true,
       3},
      {"TARNBR.LOG write-protected",
       [](const fs::path& d) {
         // The file goes to the gateway's user first and loses its write bits afterwards, so the
         // refusal comes from the mode and not from the owner.
         Write(d / "TARNBR.LOG", "x\r\n");
         Mode(d / "TARNBR.LOG", kReadOnlyFile);
       },
       2, std::string(kCritical) + "log: TARNBR.LOG is a link, no regular file or not writable"},
      {"TARNBR.LOG another user's",
       [](const fs::path& d) {
         // Written without the helper, which would hand the file to the gateway's user.
         std::ofstream(d / "TARNBR.LOG") << "x\r\n";  // root's, 0644
       },
       2,
       std::string(kCritical) + "log: TARNBR.LOG is a link, no regular file or not writable",
       {},
       true},
      {"MAIL.IN here write-protected",
       [](const fs::path& d) {
         Write(d / "mail.in", "SP DK2XY < SERVER\r\nx\r\n/EX\r\n");
         Mode(d / "mail.in", kReadOnlyFile);
       },
       2, std::string(kCritical) + "MAIL.IN: " + kFifoRefused + "mail.in"},
      {"fbbmail.run write-protected beside FBBMAIL",
       [](const fs::path& d) {
         // The finding spells the name FBBMAIL.RUN, but the file is found in lower case.
         Write(d / "fbb/export/fbbmail.run", "SP X < Y\r\nz\r\n/EX\r\n");
         Mode(d / "fbb/export/fbbmail.run", kReadOnlyFile);
       },
       2,
       std::string(kCritical) + "FBBMAIL: FBB\\EXPORT\\FBBMAIL.RUN is a link, no regular file "
                                "or write-protected: a run leaves it and stops with error 5 "
                                "when it takes FBBMAIL"},
      {"tarnbr.lck write-protected",
       [](const fs::path& d) {
         Write(d / "tarnbr.lck", "");
         Mode(d / "tarnbr.lck", kReadOnlyFile);
       },
       2, std::string(kCritical) + "run lock: tarnbr.lck cannot be locked by %"},
      {"tarnbr.lck another user's",
       [](const fs::path& d) { std::ofstream(d / "tarnbr.lck").close(); },
       2,
       std::string(kCritical) + "run lock: tarnbr.lck cannot be locked by %",
       {},
       true},
      {"tarnbr.lck a FIFO", [](const fs::path& d) { Fifo(d / "tarnbr.lck"); }, 2,
       std::string(kCritical) + "run lock: tarnbr.lck cannot be locked by %"},
      {"tarnbr.lck a link",
       [](const fs::path& d) { fs::create_symlink("elsewhere", d / "tarnbr.lck"); }, 2,
       std::string(kCritical) + "run lock: tarnbr.lck cannot be locked by %"},
      {"FBBMAIL a FIFO", [](const fs::path& d) { Fifo(d / "fbb/export/FBBMAIL"); }, 1,
       std::string(kWarning) + "FBBMAIL: FBB\\EXPORT\\FBBMAIL is a link, no regular file or "
                               "write-protected: a run leaves it alone"},
      {"FBBMAIL a link",
       [](const fs::path& d) {
         // The link leads to the demo's own good FBBMAIL, so what is refused is the link and not
         // its contents.
         fs::rename(d / "fbb/export/FBBMAIL", d / "fbbmail.elsewhere");
         // A relative target counts from the link's directory: two steps up from fbb/export is the
         // demo's top.
         fs::create_symlink("../../fbbmail.elsewhere", d / "fbb/export/FBBMAIL");
       },
       1,
       std::string(kWarning) + "FBBMAIL: FBB\\EXPORT\\FBBMAIL is a link, no regular file or "
                               "write-protected: a run leaves it alone"},
      {"FBBMAIL.lck a FIFO", [](const fs::path& d) { Fifo(d / "fbb/export/FBBMAIL.lck"); }, 2,
       std::string(kCritical) + "FBB lock: " + kFifoRefused + "fbb/export/FBBMAIL.lck"},
      {"fbbmail.run a FIFO beside FBBMAIL",
       [](const fs::path& d) { Fifo(d / "fbb/export/fbbmail.run"); }, 2,
       std::string(kCritical) + "FBBMAIL: FBB\\EXPORT\\FBBMAIL.RUN is a link"},
      {"TARNBR.LOG a FIFO", [](const fs::path& d) { Fifo(d / "TARNBR.LOG"); }, 2,
       std::string(kCritical) + "log: TARNBR.LOG is a link, no regular file or not writable"},
      {"GATE_BBS.CFG a FIFO", [](const fs::path& d) { Fifo(d / "GATE_BBS.CFG"); }, 2,
       std::string(kCritical) + "configuration: " + kFifoRefused + "GATE_BBS.CFG"},
      {"the commit record a FIFO", [](const fs::path& d) { Fifo(d / "gate_cmt.rec"); }, 2,
       std::string(kCritical) + "commit: " + kFifoRefused + "gate_cmt.rec"},
      {"GATE_BID.BIN a FIFO", [](const fs::path& d) { Fifo(d / "GATE_BID.BIN"); }, 2,
       std::string(kCritical) + "bulletin ids: " + kFifoRefused + "GATE_BID.BIN"},
      {"an inbound packet a FIFO",
       [](const fs::path& d) { Fifo(d / "fido/in/0a1b2c3e.pkt"); },
       1,
       std::string(kWarning) + "packet: 0a1b2c3e.pkt: cannot be read (for an unknown address)",
       {"info    packets: 2 in FIDO\\IN, 1 for this node, 1 skipped"}},
      {"an inbound packet a link",
       [](const fs::path& d) {
         fs::rename(d / "fido/in/0a1b2c3d.pkt", d / "packet.elsewhere");
         fs::create_symlink("../../packet.elsewhere", d / "fido/in/0a1b2c3d.pkt");
       },
       1,
       std::string(kWarning) + "packet: 0a1b2c3d.pkt: cannot be read (for an unknown address): "
                               "a link, no regular file or not readable for %"},
      {"an inbound packet unreadable",
       [](const fs::path& d) { Mode(d / "fido/in/0a1b2c3d.pkt", fs::perms::none); }, 1,
       std::string(kWarning) + "packet: 0a1b2c3d.pkt: cannot be read"},
      {"an inbound packet for another node",
       [](const fs::path& d) { Write(d / "fido/in/0a1b2c3e.pkt", PacketForNode(d, 5)); },
       1,
       std::string(kWarning) +
           "packet: 0a1b2c3e.pkt: not addressed to me (for 2:280/5.0): left in the inbound",
       {"info    packets: 2 in FIDO\\IN, 1 for this node, 1 skipped"}},
      {"an unimported MAIL.IN",
       [](const fs::path& d) {
         // The same text as in the case where MAIL.IN waits in the working directory, but lying in
         // FBB's import directory, where it holds up the conversion of packets as well.
         Write(d / "fbb/import/mail.in", "SP DK2XY < SERVER\r\nx\r\n/EX\r\n");
       },
       1,
       std::string(kWarning) + "MAIL.IN: an unimported MAIL.IN waits in FBB\\IMPORT: a run "
                               "converts no packets and hands no MAIL.IN over"},
      {"FBB's forward path with a capital letter",
       [](const fs::path& d) { fs::rename(d / "fbb/export", d / "fbb/Export"); },
       1,
       std::string(kWarning) + "FBB forward: FBB-ExportfileDIR is " + "/",
       {"info    FBB lock: FBB does not hold FBBMAIL.lck"}},
  };
  return cases;
}

TEST_F(CheckTest, EveryStateAsTheGatewaysUserAndAsAMonitoringUser) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !AsRoot()) continue;
    // The fixture's SetUp has already run once, and each case leaves its own changes behind, so
    // the demo is rebuilt before every case, the first included.
    Remove(demo_);
    SetUp();
    c.prepare(demo_);
    int run_lock = -1;
    if (c.what == std::string_view(kRunInProgress)) {
      Write(demo_ / "tarnbr.lck", "");
      // flock works on a read-only descriptor and belongs to this open file, so the program's own
      // open of tarnbr.lck meets it as another run's lock. O_CLOEXEC keeps the descriptor out of
      // the command that RunCheck starts.
      run_lock = open((demo_ / "tarnbr.lck").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(run_lock, LOCK_EX | LOCK_NB), 0);
    }
    // Under root the check still runs as nobody, because root passes the permission tests that
    // many cases rely on.
    Expect(c, Check(AsRoot() ? kGateway : ""), c.status);
    if (AsRoot()) {
      SCOPED_TRACE("as the monitoring user");
      // Runs on the same prepared demo; Check has just compared it with its state before the first
      // run. Without a monitor_status both users must get the same status.
      Expect(c, Check(kMonitor), c.monitor_status.value_or(c.status));
    }
    // Closing releases the lock, so it has to wait until both users have had their check; -1 means
    // that this case took none.
    if (run_lock >= 0) close(run_lock);
  }
}

TEST_F(CheckTest, AMonitoringUserWhoCannotReadWhatTheGatewayReadsIsToldTheCheckCouldNotLook) {
  if (!AsRoot()) GTEST_SKIP() << "needs root to become another user";
  // 0700: the directory cannot even be listed by the monitoring user, so the finding is about the
  // directory and not about a packet.
  Mode(demo_ / "fido/in", fs::perms::owner_all);
  CheckResult result = Check(kMonitor);
  EXPECT_EQ(result.status, 3) << result.out;
  EXPECT_EQ(result.first_line(),
            "TARNBRIDGE UNKNOWN - the check could not look: packets: FIDO\\IN cannot be listed "
            "by this user")
      << result.out;
  // The directory is opened again to 0755, so that now the packet alone stands in the way.
  Mode(demo_ / "fido/in", kReadOnlyDir | fs::perms::owner_write);
  Mode(demo_ / "fido/in/0a1b2c3d.pkt", fs::perms::owner_read | fs::perms::owner_write);
  result = Check(kMonitor);
  EXPECT_EQ(result.status, 3) << result.out;
  EXPECT_EQ(result.first_line(),
            "TARNBRIDGE UNKNOWN - the check could not look: packet: 0a1b2c3d.pkt: not readable "
            "for this user")
      << result.out;
  // The packet is counted but its address cannot be read, so it goes under skipped and not under
  // this node's.
  EXPECT_TRUE(Has(result, "info    packets: 1 in FIDO\\IN, 0 for this node, 1 skipped"))
      << result.out;
  // The packet stays unreadable from the step before; with both closed, the first line has to name
  // the configuration.
  Mode(demo_ / "GATE_USR.CFG", fs::perms::owner_read | fs::perms::owner_write);
  result = Check(kMonitor);
  EXPECT_EQ(result.status, 3) << result.out;
  EXPECT_EQ(result.first_line(),
            "TARNBRIDGE UNKNOWN - the check could not look: configuration: GATE_USR.CFG not "
            "readable for this user")
      << result.out;
}

}  // namespace
