// Limits and hostile input: export files and packets far larger than memory
// should need, thousands of messages and packets, names made of shell and
// terminal syntax, impossible configuration bytes and binary noise.
//
// Each case runs in a child process: the test binary started again with the
// case named in its environment. The child reports its peak resident size
// (VmHWM of its own image; ru_maxrss would also count the parent's pages that
// the fork copied before the exec), so it measures that one conversion and
// nothing the test did before. A child that converts a tiny input gives the
// baseline. The child runs under AddressSanitizer with a small quarantine,
// since the default one keeps up to 256 MiB of freed memory resident.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "conversions/export_run.h"
#include "conversions/import_packet_bytes.h"
#include "conversions/import_run.h"
#include "mail/bid_counter.h"
#include "mail/log_file.h"
#include "mail/run_counters.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/run_error.h"
#include "platform/screen/presentation.h"
#include "platform/screen/text_screen.h"
#include "run/run_cycle.h"
#include "support/machine.h"
#include "support/test_configuration.h"
#include "support/test_gateway.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCaseVariable[] = "TARNBRIDGE_LIMITS_CASE";
constexpr char kDirVariable[] = "TARNBRIDGE_LIMITS_DIR";
constexpr char kReportName[] = "child.report";
constexpr char kTranscriptName[] = "child.transcript";
constexpr char kScreenName[] = "child.screen";
constexpr char kChildOutputName[] = "child.stdout";

constexpr std::size_t kMiB = 1024 * 1024;
// Peak resident growth a case may show over the tiny case. Streaming needs a
// few buffers of 64 KiB; holding the 50 MiB line, the 30 MiB line of the
// packet's text, or a file whole, would pass it by far.
constexpr long kGrowthBoundKiB = 16 * 1024;
// Open descriptors a run may leave over what it started with: none.
constexpr long kFdSlack = 0;

constexpr char kExportDir[] = "EXPORT";
constexpr char kOutbound[] = "OUT";
constexpr char kInbound[] = "IN";
constexpr char kFbbImport[] = "FBBIMP";

// TestConfiguration's gateway and its uplink, which the packets go between.
const import_bytes::Node kGateway{2, 280, 100, 0};
const import_bytes::Node kUplink{2, 280, 1, 0};

// ---------------------------------------------------------------- child side

using Report = std::map<std::string, std::string>;

// The peak resident size of this process image, in KiB.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

long OpenDescriptors() {
  long count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

struct Dirs {
  std::string export_dir = kExportDir;
  std::string outbound = kOutbound;
  std::string inbound = kInbound;
  std::string fbb_import = kFbbImport;
};

Configuration ConfigureGateway(const Dirs& dirs) {
  ResetTestGateway({2026, 3, 5, 14, 7, 9});
  Configuration config = TestConfiguration();
  MainSettings& s = config.Settings;
  // The cases name the directories, hostile names among them.
  s.ExportDir = dirs.export_dir;
  s.PktPutDir = dirs.outbound;
  s.PktGetDir = dirs.inbound;
  s.MailInDir = dirs.fbb_import;
  SetUser(config, 1, "XX1XX", "John Miller", "XX0BBS", "1");
  config.FtoPAreas[1].EchoTag = "HAMRADIO";
  config.PtoFAreas[1] = {"PKT.BUL", "ALL", "WW"};
  config.PtoFAreaCount = 50;
  return config;
}

void ReportCounters(Report& report, const TestRun& run) {
  for (int i = 1; i <= 4; ++i)
    report["type" + std::to_string(i)] = std::to_string(run.counters.FtoPTypeCount[i]);
  report["packet_count"] = std::to_string(run.counters.PtoFPacketCount);
  report["server_count"] = std::to_string(run.counters.PtoFServerCount);
  report["bid"] = std::to_string(run.bids.Value());
}

void UpdateLogOf(TestRun& run) {
  UpdateLog(run.counters, run.bids.Value(), run.report);
}

// The screen's rows as UTF-8, trailing blanks cut.
std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string cells;
    for (int column = 1; column <= kScreenColumns; ++column)
      cells += static_cast<char>(CellChar(column, row));
    cells.erase(cells.find_last_not_of(' ') + 1);
    text += Cp437ToUtf8(cells) + "\n";
  }
  return text;
}

void ExportCase(Report&, TestRun& run) {
  run.Export(ConfigureGateway({}));
}

void ImportCase(Report&, TestRun& run) {
  run.Import(ConfigureGateway({}));
}

// With few descriptors allowed, a run that kept one per packet open would
// stop with error 4 long before the last packet.
void ImportWithFewFilesCase(Report& report, TestRun& run) {
  constexpr rlim_t kOpenFiles = 32;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min(limit.rlim_max, kOpenFiles);
  report["open_file_limit"] =
      std::to_string(setrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0);
  ImportCase(report, run);
}

// An import run logged, then an export run whose LOG request reads that log.
void LoggedImportCase(Report&, TestRun& run) {
  const Configuration config = ConfigureGateway({});
  run.Import(config);
  UpdateLogOf(run);
  run.Export(config);
  UpdateLogOf(run);
}

void TinyCase(Report&, TestRun& run) {
  const Configuration config = ConfigureGateway({});
  run.Export(config);
  run.Import(config);
}

void ConfigCase(Report& report, TestRun&) {
  ResetMachine();
  const Configuration config = LoadConfiguration();
  const MainSettings& s = config.Settings;
  report["BbsCall"] = std::to_string(s.BbsCall.size());
  report["Origin"] = std::to_string(s.Origin.size());
  report["UucpGateMode"] = std::to_string(s.UucpGateMode.size());
  report["FidoMailTo"] = std::to_string(s.FidoMailTo.size());
  report["UserRealname50"] = std::to_string(config.Users[50].UserRealname.size());
  report["PersonalMail1"] = std::to_string(config.Users[1].PersonalMail.size());
  report["EchoTag50"] = std::to_string(config.FtoPAreas[50].EchoTag.size());
  report["AtWords50"] = std::to_string(config.PtoFAreas[50].AtWords.size());
  SaveMainSettings(config);
  SaveUsers(config);
  SaveAreaLists(config);
}

// Names and directories that a shell would take apart or run, and a name
// that a terminal would take for a colour change.
const Dirs kHostileDirs{"FBB EXPORT;$(touch X)", "OUT `touch X` & y", "IN BOUND $(touch X)",
                        "FBB IMPORT|touch X"};

// The conversion run that follows keeps its counters to itself: the log
// shows them.
void HostileCase(Report& report, TestRun& run) {
  Configuration config = ConfigureGateway(kHostileDirs);
  SaveMainSettings(config);
  SaveUsers(config);
  SaveAreaLists(config);
  // The import alone first, so its lines are still on the screen.
  run.Import(config);
  report["first_type1"] = std::to_string(run.counters.FtoPTypeCount[1]);
  std::ofstream(kScreenName, std::ios::binary) << ScreenText();
  MenuState menu;
  ConversionRun(config, menu, run.mail_in);
}

const std::map<std::string, std::function<void(Report&, TestRun&)>, std::less<>>& Cases() {
  static const std::map<std::string, std::function<void(Report&, TestRun&)>, std::less<>> cases = {
      {"tiny", TinyCase},
      {"export", ExportCase},
      {"import", ImportCase},
      {"import_few_files", ImportWithFewFilesCase},
      {"config", ConfigCase},
      {"hostile", HostileCase},
      {"logged_import", LoggedImportCase},
  };
  return cases;
}

// Runs one case in the directory the parent named and leaves its findings
// there; the exit code says only whether the case could be run.
int RunChildCase(std::string_view name) {
  const char* dir = std::getenv(kDirVariable);
  if (dir == nullptr || chdir(dir) != 0) return 2;
  const auto found = Cases().find(name);
  if (found == Cases().end()) return 3;
  Report report;
  const long fds_before = OpenDescriptors();
  TestRun run;
  try {
    found->second(report, run);
  } catch (const RunError& error) {
    report["run_error"] = std::to_string(error.code());
  }
  report["fds_before"] = std::to_string(fds_before);
  report["fds_after"] = std::to_string(OpenDescriptors());
  report["peak_kib"] = std::to_string(PeakResidentKiB());
  if (name != "config") ReportCounters(report, run);
  std::ofstream transcript(kTranscriptName, std::ios::binary);
  for (const std::string& line : TestTranscript()) transcript << line << '\n';
  std::ofstream out(kReportName, std::ios::binary);
  for (const auto& [key, value] : report) out << key << ' ' << value << '\n';
  out.close();
  transcript.close();
  return out ? 0 : 4;
}

// A child started by RunChild runs its case instead of the tests.
class ChildCaseEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv(kCaseVariable);
    if (name == nullptr) return;
    std::fflush(stdout);
    std::_Exit(RunChildCase(name));
  }
};

[[maybe_unused]] ::testing::Environment* const kChildCases =
    ::testing::AddGlobalTestEnvironment(new ChildCaseEnvironment);

// --------------------------------------------------------------- parent side

struct ChildRun {
  int status = -1;
  long peak_kib = 0;
  Report report;
  std::vector<std::string> transcript;
};

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ChildRun RunChild(std::string_view case_name, const fs::path& dir) {
  const std::string filter = "--gtest_filter=" + CurrentTestName();
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  asan += std::string(asan.empty() ? "" : ":") + "quarantine_size_mb=1";
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(kCaseVariable, std::string(case_name).c_str(), 1);
    setenv(kDirVariable, dir.c_str(), 1);
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    const int out = open((dir / kChildOutputName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (in >= 0) dup2(in, STDIN_FILENO);
    char* const argv[] = {const_cast<char*>("tarnbridge_tests"), const_cast<char*>(filter.c_str()),
                          nullptr};
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  ChildRun run;
  if (pid < 0 || waitpid(pid, &run.status, 0) != pid) return run;
  for (const std::string& line : ReadLines(dir / kReportName)) {
    const std::size_t blank = line.find(' ');
    if (blank != std::string::npos) run.report[line.substr(0, blank)] = line.substr(blank + 1);
  }
  run.transcript = ReadLines(dir / kTranscriptName);
  if (run.report.count("peak_kib") != 0) run.peak_kib = std::stol(run.report["peak_kib"]);
  for (const char* name : {kReportName, kTranscriptName, kChildOutputName}) fs::remove(dir / name);
  return run;
}

// Input files written in large blocks, never built whole in memory.
class BlockWriter {
 public:
  explicit BlockWriter(const fs::path& file) : out_(std::fopen(file.c_str(), "wb")) {}
  ~BlockWriter() { Close(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void Put(std::string_view bytes) {
    if (out_ != nullptr && !bytes.empty())
      ok_ &= std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
    written_ += bytes.size();
  }
  // `unit` repeated until `total` bytes are written (the last copy cut).
  void Repeat(std::string_view unit, std::size_t total) {
    std::string block;
    while (block.size() < kMiB) block += unit;
    block.resize(kMiB - kMiB % unit.size());
    for (std::size_t left = total; left > 0;) {
      const std::size_t count = std::min(left, block.size());
      Put(std::string_view(block).substr(0, count));
      left -= count;
    }
  }
  std::size_t written() const { return written_; }
  bool Close() {
    if (out_ != nullptr) ok_ &= std::fclose(out_) == 0;
    out_ = nullptr;
    return ok_;
  }

 private:
  std::FILE* out_;
  bool ok_ = out_ != nullptr;
  std::size_t written_ = 0;
};

// A packed message's bytes up to the start of its text.
std::string MessageHead(std::string_view to, std::string_view from, std::string_view subject) {
  std::string message = import_bytes::Message(to, from, subject, "");
  message.pop_back();  // the text's zero byte
  return message;
}

std::string EchoMessage(int number, std::string_view what) {
  return import_bytes::Message("All", "Some Sender", "Note " + std::to_string(number),
                               "AREA:HAMRADIO\r\x01MSGID: 2:280/1 " +
                                   std::to_string(10000000 + number) + "\r" + std::string(what) +
                                   " number " + std::to_string(number) +
                                   "\r\rSEEN-BY: 280/1\r\x01PATH: 280/1\r");
}

// What a FidoNet tosser checks of a packet: the header, and messages whose
// fields end in time.
struct PacketMessage {
  std::string to, from, subject, text;
};
struct PacketCheck {
  std::string fault;  // empty when well formed
  int messages = 0;
  std::size_t longest_text_line = 0;
  std::vector<PacketMessage> kept;  // the first few, each text line cut at 4 KiB
};

class ByteSource {
 public:
  explicit ByteSource(const fs::path& file) : in_(file, std::ios::binary) {}
  int Next() {
    if (pos_ == end_) {
      in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      pos_ = 0;
      end_ = static_cast<std::size_t>(in_.gcount());
      if (end_ == 0) return -1;
    }
    return static_cast<unsigned char>(buffer_[pos_++]);
  }

 private:
  std::ifstream in_;
  std::vector<char> buffer_ = std::vector<char>(kMiB);
  std::size_t pos_ = 0, end_ = 0;
};

// Reads a zero-ended field of at most `size` bytes with its zero.
bool ReadField(ByteSource& in, std::size_t size, std::string& text) {
  for (std::size_t i = 0; i < size; ++i) {
    const int byte = in.Next();
    if (byte < 0) return false;
    if (byte == 0) return true;
    text.push_back(static_cast<char>(byte));
  }
  return false;
}

PacketCheck Faulty(std::string fault) {
  PacketCheck check;
  check.fault = std::move(fault);
  return check;
}

PacketCheck CheckPacket(const fs::path& file, std::size_t keep = 3) {
  PacketCheck check;
  ByteSource in(file);
  std::string header;
  for (int i = 0; i < 58; ++i) {
    const int byte = in.Next();
    if (byte < 0) return Faulty("header cut short");
    header.push_back(static_cast<char>(byte));
  }
  if (header[18] != 2 || header[19] != 0) return Faulty("packet type is not 2");
  for (;;) {
    const int low = in.Next();
    const int high = in.Next();
    if (low == 0 && high == 0) {
      if (in.Next() >= 0) check.fault = "bytes after the end of the packet";
      return check;
    }
    if (low != 2 || high != 0) {
      check.fault = "message " + std::to_string(check.messages + 1) + " has no type 2";
      return check;
    }
    for (int i = 0; i < 12; ++i) in.Next();
    std::string date;
    PacketMessage message;
    if (!ReadField(in, 20, date) || date.size() != 19 || !ReadField(in, 36, message.to) ||
        !ReadField(in, 36, message.from) || !ReadField(in, 72, message.subject)) {
      check.fault = "message " + std::to_string(check.messages + 1) + " overruns a header field";
      return check;
    }
    std::size_t line = 0;
    for (int byte = in.Next(); byte != 0; byte = in.Next()) {
      if (byte < 0) {
        check.fault = "text without its zero byte";
        return check;
      }
      line = byte == '\r' ? 0 : line + 1;
      check.longest_text_line = std::max(check.longest_text_line, line);
      if (check.kept.size() < keep && line <= 4 * 1024)
        message.text.push_back(static_cast<char>(byte));
    }
    ++check.messages;
    if (check.kept.size() < keep) check.kept.push_back(std::move(message));
  }
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int CountStarting(const std::vector<std::string>& lines, std::string_view start) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with(start);
  }));
}

// MAIL.IN read line by line (CR LF), for facts about lines.
void ForEachMailInLine(const fs::path& file, const std::function<void(std::string_view)>& visit) {
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    visit(line);
  }
}

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {kExportDir, kOutbound, kInbound, kFbbImport}) dir_.MakeDir(name);
  }

  fs::path Path(const fs::path& name) const { return dir_.path() / name; }

  // Runs the case and checks what every case must show: a clean exit, no
  // run-time error, no descriptor left open, and bounded memory.
  ChildRun RunCase(std::string_view case_name) {
    const long baseline = BaselineKiB();
    ChildRun run = RunChild(case_name, dir_.path());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "child status " << run.status;
    EXPECT_EQ(run.report.count("run_error"), 0u) << "run-time error " << run.report["run_error"];
    EXPECT_LE(std::stol("0" + run.report["fds_after"]),
              std::stol("0" + run.report["fds_before"]) + kFdSlack);
    EXPECT_GT(run.peak_kib, 0) << "no peak reported";
    const long growth = run.peak_kib - baseline;
    std::printf("[ limits ] %s: peak %ld KiB, baseline %ld KiB, growth %ld KiB\n",
                std::string(case_name).c_str(), run.peak_kib, baseline, growth);
    EXPECT_LT(growth, kGrowthBoundKiB) << "peak " << run.peak_kib << " KiB";
    RecordProperty("peak_growth_kib", std::to_string(growth));
    return run;
  }

  static int Number(const ChildRun& run, const std::string& key) {
    const auto found = run.report.find(key);
    return found == run.report.end() ? -1 : std::stoi(found->second);
  }

  ScopedWorkDir dir_;

 private:
  // The tiny case in a directory of its own: one short message each way.
  long BaselineKiB() {
    const fs::path base = dir_.path() / "baseline";
    for (const char* name : {kExportDir, kOutbound, kInbound, kFbbImport})
      fs::create_directories(base / name);
    std::ofstream(base / kExportDir / "fbbmail", std::ios::binary)
        << "SB ALL @ WW < XX9XX $1_XX9BBS\nHello\nR:260305/1307Z @:XX9BBS\n\nShort text\n/EX\n";
    std::ofstream(base / kInbound / "tiny.pkt", std::ios::binary)
        << import_bytes::Header(kUplink, kGateway) << EchoMessage(1, "Tiny") << import_bytes::End();
    const ChildRun run = RunChild("tiny", base);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "baseline child " << run.status;
    EXPECT_EQ(Number(run, "type1"), 1) << "the baseline converted nothing";
    EXPECT_GT(run.peak_kib, 0) << "no baseline peak reported";
    fs::remove_all(base);
    return run.peak_kib;
  }
};

// A 200 MiB export file whose first message has a 1 MiB header line, a 1 MiB
// subject and a 50 MiB body line, followed by messages of 4000-character
// lines. The header and subject are cut as they are read; body lines go
// whole, in pieces.
TEST_F(LimitsTest, HugeExportFileStreamsIntoAWellFormedPacket) {
  constexpr std::size_t kTotal = 200 * kMiB;
  const std::string routing = "R:260305/1307Z @:XX9BBS.#NRW.DEU.EU\n\n";
  int messages = 1;
  {
    BlockWriter out(Path(kExportDir) / "fbbmail");
    out.Put("SB ALL @ ");
    out.Repeat("W", kMiB);
    out.Put(" < XX9XX $BIG_XX9BBS\n");
    out.Repeat("Subject ", kMiB);
    out.Put("\n" + routing);
    out.Repeat("x", 50 * kMiB);
    out.Put("\nafter the big line\n/EX\n");
    std::string line;
    while (line.size() < 4000) line += "word ";
    line += "\n";
    while (out.written() < kTotal) {
      ++messages;
      const std::string n = std::to_string(messages);
      out.Put("SB ALL @ WW < XX9XX $F" + n + "_XX9BBS\nFiller " + n + "\n" + routing);
      for (int i = 0; i < 40; ++i) out.Put(line);
      out.Put("last line " + n + "\n/EX\n");
    }
    ASSERT_TRUE(out.Close());
  }

  const ChildRun run = RunCase("export");

  EXPECT_FALSE(fs::exists(Path(kExportDir) / "fbbmail"));
  EXPECT_EQ(Number(run, "packet_count"), messages);
  const std::vector<std::string> packets = Listing(Path(kOutbound));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(packets[0].ends_with(".pkt")) << packets[0];
  const PacketCheck check = CheckPacket(Path(kOutbound) / packets[0]);
  EXPECT_EQ(check.fault, "");
  EXPECT_EQ(check.messages, messages);
  EXPECT_EQ(check.longest_text_line, 50 * kMiB);
  ASSERT_GE(check.kept.size(), 2u);
  // The cut header line has no blank behind its "@": the addressee runs to
  // its end, and the packet keeps the first 35 characters of it.
  EXPECT_EQ(check.kept[0].to, "ALL @ " + std::string(29, 'W'));
  EXPECT_EQ(check.kept[0].from, "");
  std::string subject;
  while (subject.size() < 71) subject += "Subject ";
  EXPECT_EQ(check.kept[0].subject, subject.substr(0, 71));
  EXPECT_NE(check.kept[0].text.find("\r" + std::string(4 * 1024, 'x') + "\rafter the big line\r"),
            std::string::npos);
  EXPECT_EQ(check.kept[1].to, "ALL @ WW");
  EXPECT_EQ(check.kept[1].from, "XX9XX");
  EXPECT_NE(check.kept[1].text.find("\rlast line 2\r"), std::string::npos);
}

// One message of about 50 MB whose packet ends in the middle of its text:
// no zero byte, no end of packet. Short lines, a 30 MiB line without a
// blank, and 15 MB of words that wrap.
TEST_F(LimitsTest, FiftyMegabyteTextWithoutZeroByteImportsCompletely) {
  constexpr int kShortLines = 150000;
  constexpr std::size_t kWordBytes = 5 * 3000000;
  const auto short_line = [](int n) {
    return "line " + std::to_string(1000000 + n) + " of the long text";
  };
  {
    BlockWriter out(Path(kInbound) / "big.pkt");
    out.Put(import_bytes::Header(kUplink, kGateway));
    out.Put(MessageHead("All", "Big Sender", "Big text"));
    out.Put("AREA:HAMRADIO\r\x01MSGID: 2:280/1 12345678\r");
    for (int n = 1; n <= kShortLines / 2; ++n) out.Put(short_line(n) + "\r");
    out.Repeat("y", 30 * kMiB);
    out.Put("\r");
    out.Repeat("abcd ", kWordBytes);
    out.Put("\r");
    for (int n = kShortLines / 2 + 1; n <= kShortLines; ++n) out.Put(short_line(n) + "\r");
    out.Put("THE END");
    ASSERT_TRUE(out.Close());
  }
  {
    // Before it, a message whose to field lacks its zero byte for 100 KiB
    // and whose text begins with a 10 MiB line.
    BlockWriter out(Path(kInbound) / "a_fields.pkt");
    out.Put(import_bytes::Header(kUplink, kGateway));
    out.Put(MessageHead("", "", "").substr(0, 34));
    out.Repeat("T", 100 * 1024);
    out.Put(std::string(1, '\0') + "AREA:");
    out.Repeat("A", 10 * kMiB);
    out.Put("\rbody\r" + std::string(1, '\0') + import_bytes::End());
    ASSERT_TRUE(out.Close());
  }

  const ChildRun run = RunCase("import");

  EXPECT_EQ(Number(run, "type1"), 1);
  // The to field's run of "T" leaves a text without an AREA line: netmail
  // for the sysop.
  EXPECT_EQ(Number(run, "type3"), 1);
  // Neither is whole: the big one has no closing word, and in the other the
  // long line's CR and the closing word stand where the sender and the
  // subject belong.
  EXPECT_EQ(Listing(Path(kInbound)), (std::vector<std::string>{"a_fields.bad", "big.bad"}));
  std::size_t longest = 0, words = 0;
  int short_seen = 0, ends = 0;
  std::size_t y_bytes = 0;
  bool in_order = true;
  std::vector<std::string> tail;
  ForEachMailInLine(Path("mail.in"), [&](std::string_view line) {
    longest = std::max(longest, line.size());
    if (line.starts_with("line ")) in_order &= line == short_line(++short_seen);
    if (line.starts_with("/EX")) ++ends;
    // The line without a blank is broken, never cut.
    if (line.starts_with('y') && line.find_first_not_of('y') == std::string_view::npos)
      y_bytes += line.size();
    if (line.starts_with("abcd")) {
      EXPECT_LE(line.size(), 80u);
      for (std::size_t at = line.find("abcd"); at != std::string_view::npos;
           at = line.find("abcd", at + 4))
        ++words;
    }
    tail.emplace_back(line);
    if (tail.size() > 3) tail.erase(tail.begin());
  });
  EXPECT_LE(longest, 255u);
  EXPECT_EQ(short_seen, kShortLines);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(y_bytes, 30 * kMiB);
  EXPECT_EQ(words, kWordBytes / 5);
  EXPECT_EQ(ends, 2);
  // The unfinished last line is text, and the message is closed after it.
  EXPECT_EQ(tail, (std::vector<std::string>{"THE END", "", "/EX"}));
}

// Ten thousand messages in one packet and two thousand packets: every one
// converted, every packet deleted, no descriptor left open.
TEST_F(LimitsTest, TenThousandMessagesInOnePacket) {
  constexpr int kMessages = 10000;
  {
    BlockWriter out(Path(kInbound) / "many.pkt");
    out.Put(import_bytes::Header(kUplink, kGateway));
    for (int n = 1; n <= kMessages; ++n) out.Put(EchoMessage(n, "Message"));
    out.Put(import_bytes::End());
    ASSERT_TRUE(out.Close());
  }

  const ChildRun run = RunCase("import");

  EXPECT_EQ(Number(run, "type1"), kMessages);
  EXPECT_EQ(Number(run, "bid"), 100 + kMessages);
  EXPECT_EQ(Listing(Path(kInbound)), std::vector<std::string>{});
  int ends = 0, seen = 0, kludges = 0;
  bool in_order = true;
  ForEachMailInLine(Path("mail.in"), [&](std::string_view line) {
    if (line == "/EX") ++ends;
    if (line.starts_with("Message number "))
      in_order &= line == "Message number " + std::to_string(++seen);
    if (line.find("SEEN-BY") != std::string_view::npos ||
        line.find("MSGID") != std::string_view::npos)
      ++kludges;
  });
  EXPECT_EQ(ends, kMessages);
  EXPECT_EQ(seen, kMessages);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(kludges, 0);
}

// More messages of one type than a 16-bit count holds: the log and the LOG
// answer show the true numbers.
TEST_F(LimitsTest, FortyThousandMessagesAreCountedInTheLogAndTheLogAnswer) {
  constexpr int kMessages = 40000;
  {
    BlockWriter out(Path(kInbound) / "many.pkt");
    out.Put(import_bytes::Header(kUplink, kGateway));
    for (int n = 1; n <= kMessages; ++n) out.Put(EchoMessage(n, "Message"));
    out.Put(import_bytes::End());
    ASSERT_TRUE(out.Close());
  }
  dir_.WriteFile(fs::path(kExportDir) / "fbbmail", "SP SERVER < XX1XX\nLOG\n\n/EX\n");

  const ChildRun run = RunCase("logged_import");

  EXPECT_EQ(Number(run, "type1"), kMessages);
  EXPECT_EQ(Number(run, "server_count"), 1);
  const std::string import_line = " F>P MsgType 1/2/3/4: 40000/0/0/0";
  const std::string log = dir_.ReadFile("tarnbr.log");
  EXPECT_NE(log.find(import_line + "\r\nP>F Packet/Echom./Netm./Email/Server: 0/0/0/0/0\r\n" +
                     "Last BID: 40100,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 40000\r\n"),
            std::string::npos);
  EXPECT_TRUE(log.ends_with("Total MSG.: 40001\r\n"));
  std::vector<std::string> answer;
  ForEachMailInLine(Path("mail.in"), [&](std::string_view line) {
    if (!answer.empty() || line.starts_with("SP XX1XX")) answer.emplace_back(line);
  });
  ASSERT_GT(answer.size(), 2u);
  EXPECT_EQ(answer[1], "** LOG-INFO **");
  const auto has_line = [&](std::string_view wanted) {
    return std::find(answer.begin(), answer.end(), wanted) != answer.end();
  };
  EXPECT_TRUE(has_line("05 Mar 26  14:07:09" + import_line));
  EXPECT_TRUE(has_line("Last BID: 40100,S.Version: Tarnbridge 1.0n\xE1  Total MSG.: 40000"));
}

TEST_F(LimitsTest, TwoThousandPacketsInTheInbound) {
  constexpr int kPackets = 2000;
  char name[32];
  for (int n = 1; n <= kPackets; ++n) {
    std::snprintf(name, sizeof name, "p%04d.pkt", n);
    std::ofstream(Path(kInbound) / name, std::ios::binary)
        << import_bytes::Header(kUplink, kGateway) << EchoMessage(n, "Packet")
        << import_bytes::End();
  }

  const ChildRun run = RunCase("import_few_files");

  EXPECT_EQ(Number(run, "open_file_limit"), 32);
  EXPECT_EQ(Number(run, "type1"), kPackets);
  EXPECT_EQ(Listing(Path(kInbound)), std::vector<std::string>{});
  EXPECT_EQ(CountStarting(run.transcript, " Deleting : IN\\p"), kPackets);
  int ends = 0, seen = 0;
  bool in_order = true;
  ForEachMailInLine(Path("mail.in"), [&](std::string_view line) {
    if (line == "/EX") ++ends;
    if (line.starts_with("Packet number "))
      in_order &= line == "Packet number " + std::to_string(++seen);
  });
  EXPECT_EQ(ends, kPackets);
  EXPECT_EQ(seen, kPackets);
  EXPECT_TRUE(in_order);
}

// Every file, directory and name under `root`, relative to it.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Names and directories full of shell syntax and terminal escapes are only
// names: the run shows them as glyphs, and DEL and MOVE touch exactly the
// files they name.
TEST_F(LimitsTest, ShellAndTerminalSyntaxInNamesIsOnlyText) {
  const std::string converted = "a b;$(touch X)`x`\x1b[31m.pkt";
  const std::string foreign =
      "c d\x1b]0;title\x9b"
      "2J $(touch Y).pkt";
  const std::string not_a_packet = "b;$(touch X)`x`\x1b[31m.pkt";
  // Console controls that would break the line and forge one of its own.
  const std::string forging = "e\n Skipping : f.pkt\r\a\bz.pkt";
  // A DOS name cannot hold a backslash; mapped, this one would name the
  // packet one directory up.
  const std::string climbing = "..\\victim.pkt";
  for (const std::string* dir : {&kHostileDirs.export_dir, &kHostileDirs.outbound,
                                 &kHostileDirs.inbound, &kHostileDirs.fbb_import}) {
    dir_.MakeDir(*dir);
  }
  const fs::path inbound = Path(kHostileDirs.inbound);
  std::ofstream(inbound / converted, std::ios::binary)
      << import_bytes::Header(kUplink, kGateway) << EchoMessage(7, "Hostile")
      << import_bytes::End();
  std::ofstream(inbound / forging, std::ios::binary)
      << import_bytes::Header(kUplink, kGateway) << EchoMessage(10, "Forging")
      << import_bytes::End();
  const std::string foreign_bytes = import_bytes::Header(kUplink, {2, 280, 999, 0}) +
                                    EchoMessage(8, "Foreign") + import_bytes::End();
  std::ofstream(inbound / foreign, std::ios::binary) << foreign_bytes;
  // What a command split at blanks or run by a shell would reach instead.
  std::ofstream(inbound / not_a_packet, std::ios::binary) << "decoy 1";
  std::ofstream(inbound / "a", std::ios::binary) << "decoy 2";
  std::ofstream(inbound / climbing, std::ios::binary) << "decoy 3";
  const std::string victim_bytes =
      import_bytes::Header(kUplink, kGateway) + EchoMessage(9, "Victim") + import_bytes::End();
  dir_.WriteFile("victim.pkt", victim_bytes);
  dir_.WriteFile("FBB", "decoy 4");
  dir_.WriteFile("gate_bid.bin", "100");
  dir_.WriteFile(fs::path(kHostileDirs.export_dir) / "fbbmail",
                 "SB ALL @ WW < XX9XX $1_XX9BBS\nHello\nR:260305/1307Z @:XX9BBS\n\nText\n/EX\n");

  const ChildRun run = RunCase("hostile");

  EXPECT_EQ(Number(run, "first_type1"), 2);
  EXPECT_NE(dir_.ReadFile("tarnbr.log").find("\r\nP>F Packet/Echom./Netm./Email/Server: 1/"),
            std::string::npos);
  // The first conversion's lines as they stood on the screen, and the
  // transcript: the escape byte is the glyph U+2190, 9Bh is U+00A2.
  const std::string in_path = "IN BOUND $(touch X)\\";
  const std::string shown = "a b;$(touch X)`x`\u2190[31m.pkt";
  const std::string screen = dir_.ReadFile("child.screen");
  EXPECT_NE(screen.find(" Checking : " + in_path + shown + "\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" Deleting : " + in_path + shown + "...\n"), std::string::npos) << screen;
  const std::string transcript = Joined(run.transcript);
  EXPECT_NE(transcript.find(" Deleting : " + in_path + shown + "...\n"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find(" Skipping : c d\u2190]0;title\u00A2"
                            "2J $(touch Y).pkt  (Not addressed to me)\n"),
            std::string::npos)
      << transcript;
  const std::string forging_shown = "e\u25D9 Skipping : f.pkt\u266A\u2022\u25D8z.pkt";
  EXPECT_NE(transcript.find(" Checking : " + in_path + forging_shown + "\n"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find(" Deleting : " + in_path + forging_shown + "...\n"), std::string::npos)
      << transcript;
  // Wherever the name shows, it shows whole, on one line.
  for (const std::string& line : run.transcript) {
    if (line.find("f.pkt") != std::string::npos) {
      EXPECT_NE(line.find(forging_shown), line.npos) << line;
    }
  }
  EXPECT_EQ(transcript.find('\x1b'), std::string::npos);
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);

  // The converted packet and the export file are gone, MAIL.IN has moved,
  // and nothing else was touched or made.
  EXPECT_EQ(dir_.ReadFile(fs::path(kHostileDirs.inbound) / foreign), foreign_bytes);
  EXPECT_EQ(dir_.ReadFile(fs::path(kHostileDirs.inbound) / not_a_packet), "decoy 1");
  EXPECT_EQ(dir_.ReadFile(fs::path(kHostileDirs.inbound) / "a"), "decoy 2");
  EXPECT_EQ(dir_.ReadFile(fs::path(kHostileDirs.inbound) / climbing), "decoy 3");
  EXPECT_EQ(dir_.ReadFile("FBB"), "decoy 4");
  EXPECT_EQ(dir_.ReadFile("victim.pkt"), victim_bytes);
  const std::vector<std::string> packets = Listing(Path(kHostileDirs.outbound));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(CheckPacket(Path(kHostileDirs.outbound) / packets[0]).messages, 1);
  const std::string mail_in = dir_.ReadFile(fs::path(kHostileDirs.fbb_import) / "mail.in");
  EXPECT_NE(mail_in.find("\r\nHostile number 7\r\n"), std::string::npos);
  EXPECT_NE(mail_in.find("\r\nForging number 10\r\n"), std::string::npos);
  std::set<std::string> expected = {kExportDir,     kOutbound,      kInbound,       kFbbImport,
                                    "FBB",          "child.screen", "gate_bid.bin", "gate_bbs.cfg",
                                    "gate_usr.cfg", "gate_arp.cfg", "gate_arf.cfg", "tarnbr.log",
                                    "tarnbr.lck",   "gate_cmt.rec", "gate_rpl.dat"};
  for (const std::string* dir : {&kHostileDirs.export_dir, &kHostileDirs.outbound,
                                 &kHostileDirs.inbound, &kHostileDirs.fbb_import}) {
    expected.insert(*dir);
  }
  expected.insert("victim.pkt");
  for (const std::string& name : {foreign, not_a_packet, climbing, std::string("a")}) {
    expected.insert((fs::path(kHostileDirs.inbound) / name).string());
  }
  expected.insert((fs::path(kHostileDirs.outbound) / packets[0]).string());
  expected.insert((fs::path(kHostileDirs.fbb_import) / "mail.in").string());
  EXPECT_EQ(Tree(dir_.path()), expected);
}

// The text fields of the four configuration files, from their record
// layouts: offset of the length byte and capacity.
struct StoredText {
  std::size_t offset, capacity;
};
struct StoredFile {
  const char* name;
  std::size_t record_size;
  std::size_t records;
  std::vector<StoredText> texts;
};
const std::vector<StoredFile> kStoredFiles = {
    {"gate_bbs.cfg",
     366,
     1,
     {{16, 6},
      {23, 20},
      {44, 25},
      {70, 50},
      {121, 50},
      {172, 50},
      {223, 50},
      {274, 66},
      {341, 1},
      {359, 6}}},
    {"gate_usr.cfg", 123, 50, {{0, 12}, {13, 40}, {54, 12}, {67, 1}, {69, 12}, {82, 40}}},
    {"gate_arp.cfg", 21, 50, {{0, 20}}},
    {"gate_arf.cfg", 121, 50, {{0, 12}, {13, 53}, {67, 53}}},
};

// Length bytes from capacity + 1 up to 255 over bytes of every value: each
// text loads as its capacity and is saved back with a valid length.
TEST_F(LimitsTest, LengthBytesAboveCapacityLoadCappedAndSaveValid) {
  std::map<std::string, std::string> saved_expected;
  unsigned seed = 12345;
  for (const StoredFile& file : kStoredFiles) {
    std::string bytes(file.record_size * file.records, '\0');
    for (char& byte : bytes) {
      seed = seed * 1103515245 + 12345;
      byte = static_cast<char>(seed >> 16);
    }
    std::string expected = bytes;
    for (std::size_t record = 0; record < file.records; ++record) {
      for (std::size_t i = 0; i < file.texts.size(); ++i) {
        const std::size_t at = record * file.record_size + file.texts[i].offset;
        const std::size_t above =
            file.texts[i].capacity + 1 + (record * 7 + i * 31) % (255 - file.texts[i].capacity);
        bytes[at] = static_cast<char>(above);
        expected[at] = static_cast<char>(file.texts[i].capacity);
      }
    }
    dir_.WriteFile(file.name, bytes);
    saved_expected[file.name] = expected;
  }

  const ChildRun run = RunCase("config");

  const std::map<std::string, int> loaded = {
      {"BbsCall", 6},         {"Origin", 66},       {"UucpGateMode", 1}, {"FidoMailTo", 6},
      {"UserRealname50", 40}, {"PersonalMail1", 1}, {"EchoTag50", 20},   {"AtWords50", 53}};
  for (const auto& [field, capacity] : loaded) EXPECT_EQ(Number(run, field), capacity) << field;
  for (const StoredFile& file : kStoredFiles) {
    EXPECT_EQ(dir_.ReadFile(file.name), saved_expected[file.name]) << file.name;
  }
}

// Binary noise in the export file (every byte value but the 1Ah that ends
// it), with one server request in the middle of it.
TEST_F(LimitsTest, BinaryNoiseInTheExportFile) {
  {
    BlockWriter out(Path(kExportDir) / "fbbmail");
    unsigned seed = 777;
    std::string noise;
    const auto put_noise = [&](std::size_t count) {
      noise.clear();
      while (noise.size() < count) {
        seed = seed * 1103515245 + 12345;
        const char byte = static_cast<char>(seed >> 16);
        if (byte != '\x1a') noise.push_back(byte);
      }
      out.Put(noise);
    };
    for (int i = 0; i < 4; ++i) put_noise(kMiB);
    // The circular's body holds a 20 MiB line.
    out.Put("\r/EX\rSP SERVER < XX1XX\rUSERINFO ALL\rplease\r");
    out.Repeat("z", 20 * kMiB);
    out.Put("\r/EX\r");
    for (int i = 0; i < 4; ++i) put_noise(kMiB);
    ASSERT_TRUE(out.Close());
  }

  const ChildRun run = RunCase("export");

  EXPECT_EQ(Number(run, "server_count"), 2);
  EXPECT_FALSE(fs::exists(Path("gate_all.imp")));
  const std::vector<std::string> packets = Listing(Path(kOutbound));
  ASSERT_EQ(packets.size(), 1u);
  const PacketCheck check = CheckPacket(Path(kOutbound) / packets[0]);
  EXPECT_EQ(check.fault, "");
  EXPECT_GT(check.messages, 0);
  EXPECT_EQ(check.messages, Number(run, "packet_count"));
  std::vector<std::string> lines;
  ForEachMailInLine(Path("mail.in"), [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().substr(0, 18), "SP XX1XX @ XX0BBS ");
  EXPECT_EQ(CountStarting(lines, "/EX"), 2);
  EXPECT_EQ(lines.back(), "/EX");
  EXPECT_EQ(CountStarting(lines, " Call   : XX1XX"), 1);
  EXPECT_EQ(CountStarting(lines, "------- Message to ALL send by: XX1XX ---"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(255, 'z')), 1);
}

// Packed messages of a listed area whose texts are binary noise, with
// garbage between them: the MAIL.IN that FBB reads (lines ending at CR or
// LF, "/EX" in any case) holds exactly the messages written, each closed.
TEST_F(LimitsTest, BinaryNoiseInAPacket) {
  {
    BlockWriter out(Path(kInbound) / "noise.pkt");
    out.Put(import_bytes::Header(kUplink, kGateway));
    unsigned seed = 4242;
    const auto noise = [&](std::size_t count) {
      std::string bytes;
      while (bytes.size() < count) {
        seed = seed * 1103515245 + 12345;
        const unsigned value = (seed >> 16) & 0x3FF;
        // Mostly any byte; now and then a line end followed by an end command.
        if (value == 0)
          bytes += "\r/ex";
        else if (value == 1)
          bytes += "\n/EX";
        else
          bytes.push_back(static_cast<char>(value));
      }
      return bytes;
    };
    for (int n = 1; n <= 400; ++n) {
      out.Put(MessageHead("All", "Noise " + std::to_string(n), "Noise"));
      out.Put("AREA:HAMRADIO\r" + noise(20000));
      out.Put(std::string(1, '\0') + noise(2000));
    }
    ASSERT_TRUE(out.Close());
  }

  const ChildRun run = RunCase("import");

  // Messages found in the noise whose text is no echomail are netmail that
  // no type delivers: they go to the sysop.
  const int bulletins = Number(run, "type1");
  const int written = bulletins + Number(run, "type3") + Number(run, "type4");
  EXPECT_GT(bulletins, 0);
  EXPECT_EQ(Listing(Path(kInbound)), std::vector<std::string>{"noise.bad"});
  int commands = 0, ends = 0;
  std::string last;
  ForEachMailInLine(Path("mail.in"), [&](std::string_view line) {
    if (line.starts_with("SB HAMRAD @ FIDO < Noise")) ++commands;
    std::size_t start = 0;
    for (;;) {
      const std::string_view piece = line.substr(start, line.find_first_of("\r\n", start) - start);
      if (piece.size() >= 3 && piece[0] == '/' && (piece[1] | 0x20) == 'e' &&
          (piece[2] | 0x20) == 'x')
        ++ends;
      const std::size_t next = line.find_first_of("\r\n", start);
      if (next == std::string_view::npos) break;
      start = next + 1;
    }
    last = line;
  });
  EXPECT_EQ(commands, bulletins);
  EXPECT_EQ(ends, written);
  EXPECT_EQ(last, "/EX");
}

// A header line with "@" and no blank behind it: the addressee runs to the
// end of the line and the sender is empty; the next message is unharmed.
TEST_F(LimitsTest, AtSignWithoutBlankBehindIt) {
  struct Case {
    std::string header, to;
  };
  const std::vector<Case> cases = {
      {"SB ALL@EU<XX7XX", "ALL@EU<XX7XX"},
      {"SB XX2XX @", "XX2XX @"},
      {"SB ALL @EU.WW.A.VERY.LONG.ROUTE.THAT.RUNS.ON", "ALL @EU.WW.A.VERY.LONG.ROUTE.THAT.R"},
      {"SB ALL @ WW < XX9XX $2_XX9BBS", "ALL @ WW"},
  };
  std::string fbbmail;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    fbbmail += cases[i].header + "\nSubject " + std::to_string(i) +
               "\nR:260305/1307Z @:XX9BBS\n\nBody " + std::to_string(i) + "\n/EX\n";
  }
  dir_.WriteFile(fs::path(kExportDir) / "fbbmail", fbbmail);

  const ChildRun run = RunCase("export");

  const std::vector<std::string> packets = Listing(Path(kOutbound));
  ASSERT_EQ(packets.size(), 1u);
  const PacketCheck check = CheckPacket(Path(kOutbound) / packets[0], cases.size());
  EXPECT_EQ(check.fault, "");
  ASSERT_EQ(check.kept.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].header);
    EXPECT_EQ(check.kept[i].to, cases[i].to);
    EXPECT_EQ(check.kept[i].from, i + 1 < cases.size() ? "" : "XX9XX");
    EXPECT_EQ(check.kept[i].subject, "Subject " + std::to_string(i));
    EXPECT_NE(check.kept[i].text.find("\rBody " + std::to_string(i) + "\r"), std::string::npos);
  }
}

}  // namespace
