// Throughput benchmark: converts generated inputs of several sizes in-process
// (headless) and prints MB/s, messages/s and peak resident memory beside the
// MB/s of a plain buffered copy of the same bytes, measured in the same
// process right before the conversion, and of a durable ("safe") copy done
// the simple way: the same copy synced once written, then deleted, as a
// conversion makes its output durable before it deletes its input. Beside
// each import stands crashmail tossing the same packets into message bases.
// Each case runs in a fresh process of its own, so its peak memory is its
// own, and several times: the rows show the best run, and the goals the
// ratios of the best and of the median figures.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/run_counters.h"
#include "conversions/export_run.h"
#include "conversions/import_run.h"
#include "console/console_report.h"
#include "bench_inputs.h"
#include "crashmail_toss.h"
#include "platform/clock.h"
#include "platform/screen/presentation.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMegabyte = 1000 * 1000;

struct CaseResult {
  std::int64_t bytes = 0;
  std::int64_t messages = 0;
  double seconds = 0;
  double copy_seconds = 0;
  double safe_copy_seconds = 0;
  double cpu_seconds = 0;  // of the conversion
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The yardstick: the same bytes (every file of `directory`) read and written
// through 64 KiB buffers. The safe copy also syncs each copy and deletes it,
// as a conversion syncs its output and deletes an input of about that size;
// its time includes both.
double TimedCopy(const fs::path& directory, const fs::path& target, bool safe) {
  std::vector<char> buffer(64 * 1024);
  const auto start = std::chrono::steady_clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const fs::path& file = entry.path();
    const int in = open(file.c_str(), O_RDONLY);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) std::exit(3);
    ssize_t got;
    while ((got = read(in, buffer.data(), buffer.size())) > 0) {
      if (write(out, buffer.data(), static_cast<std::size_t>(got)) != got) std::exit(3);
    }
    if (safe && fsync(out) != 0) std::exit(3);
    close(in);
    close(out);
    if (safe) fs::remove(target);
  }
  const double seconds = SecondsSince(start);
  fs::remove(target);
  return seconds;
}

// Outputs kept for the check against the recorded digests are made on a
// fixed clock; a timed run reads the machine's clock, as a sysop's run does.
bool KeepingOutputs = false;

// A timed run writes its transcript to standard output, as an unattended
// run does (the parent reads it and takes the figures from the last line);
// outputs kept for the check keep it in memory, for transcript.txt.
void PrepareGateway() {
  if (KeepingOutputs) UseTestPresentation();
  // The recorded outputs' routing lines were stamped in a zone one hour
  // ahead of UTC, whatever zone the machine is in.
  setenv("TZ", "<+01>-1", 1);
  tzset();
  if (KeepingOutputs) UseVirtualClock(DateTime{1996, 12, 1, 12, 0, 0});
  for (const char* dir : {"INBOUND", "OUTBOUND", "FBBIMPORT", "FBBEXPORT"})
    fs::create_directory(dir);
}

// What the run cycle hands a run; the bulletin numbers go from 101 on, or on
// from where the run before stopped.
struct RunObjects {
  explicit RunObjects(LongInt bid = 100) { bids.Set(bid); }
  MailInWriter mail_in;
  BidCounter bids;
  RunCounters counters;
  ConsoleReport report;
};

// What a case converts, and which of the generators makes it.
enum class Inputs {
  kExportFile,      // one FBBMAIL of `bytes`
  kPackets,         // `packets` packets of about `bytes` each
  kCountedPackets,  // `packets` packets of `messages` messages each
  kDamagedPackets,  // the same, each damaged: the import keeps them as .bad
  kEchomailPacket,  // one packet of `messages` echomails of 896 bytes
  kUtf8Packets,     // as kPackets, every message declaring UTF-8
};

struct CaseSpec {
  const char* name;  // what `--case` matches
  const char* label;
  Inputs inputs;
  std::int64_t bytes;
  int packets;
  int messages;
  bool large;  // runs only with --large: it needs gigabytes of disk and minutes
};

// 48,000 echomails in one 43 MB packet: crashmail's cost is per message, the
// gateway's per byte, so the size per message is part of the comparison.
constexpr std::int64_t kEchomailBytes = 896;

const std::vector<CaseSpec> kAllCases = {
    {"export-1mb", "export FBBMAIL 1 MB", Inputs::kExportFile, 1 * kMegabyte, 1, 0, false},
    {"export-10mb", "export FBBMAIL 10 MB", Inputs::kExportFile, 10 * kMegabyte, 1, 0, false},
    {"export-100mb", "export FBBMAIL 100 MB", Inputs::kExportFile, 100 * kMegabyte, 1, 0, false},
    {"export-1gb", "export FBBMAIL 1 GB", Inputs::kExportFile, 1000 * kMegabyte, 1, 0, true},
    {"import-1mb", "import packet 1 MB", Inputs::kPackets, 1 * kMegabyte, 1, 0, false},
    {"import-10mb", "import packet 10 MB", Inputs::kPackets, 10 * kMegabyte, 1, 0, false},
    {"import-100mb", "import packet 100 MB", Inputs::kPackets, 100 * kMegabyte, 1, 0, false},
    {"import-1gb", "import packet 1 GB", Inputs::kPackets, 1000 * kMegabyte, 1, 0, true},
    {"import-utf8-10mb", "import UTF-8 packet 10 MB", Inputs::kUtf8Packets, 10 * kMegabyte, 1, 0,
     false},
    {"import-utf8-100mb", "import UTF-8 packet 100 MB", Inputs::kUtf8Packets, 100 * kMegabyte, 1, 0,
     false},
    {"import-1000", "import 1000 packets", Inputs::kPackets, 3000, 1000, 0, false},
    {"echomail-48000", "48000 echomails 43 MB", Inputs::kEchomailPacket, 0, 1, 48000, false},
    {"packets-1000", "1000 packets of 4 msgs", Inputs::kCountedPackets, 0, 1000, 4, false},
    {"packets-10000", "10000 packets of 4 msgs", Inputs::kCountedPackets, 0, 10000, 4, false},
    {"damaged-1000", "1000 damaged packets", Inputs::kDamagedPackets, 0, 1000, 4, false},
    {"damaged-4000", "4000 damaged packets", Inputs::kDamagedPackets, 0, 4000, 4, false},
};

bool IsExport(const CaseSpec& spec) {
  return spec.inputs == Inputs::kExportFile;
}

// crashmail would reject a damaged packet, which fails a toss.
bool IsTossed(const CaseSpec& spec) {
  return !IsExport(spec) && spec.inputs != Inputs::kDamagedPackets;
}

const CaseSpec* FindCase(const std::string& name) {
  for (const CaseSpec& spec : kAllCases) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

CaseResult RunExportCase(const CaseSpec& spec) {
  PrepareGateway();
  const GeneratedInput input = WriteExportFile("FBBEXPORT/FBBMAIL", spec.bytes);
  CaseResult result{input.bytes, input.messages};
  result.copy_seconds = TimedCopy("FBBEXPORT", "copy.tmp", false);
  result.safe_copy_seconds = TimedCopy("FBBEXPORT", "copy.tmp", true);
  const double cpu = CpuSeconds();
  RunObjects run;
  const Configuration config = BenchConfiguration();
  const auto start = std::chrono::steady_clock::now();
  ExportRun(config, run.mail_in, run.bids, run.counters, run.report);
  result.seconds = SecondsSince(start);
  result.cpu_seconds = CpuSeconds() - cpu;
  return result;
}

// The inbound packets of an import case, named by `name_format` from their
// number, their bytes and messages counted into `result`. Damaged packets
// alternate between the two kinds of damage.
void WritePackets(const CaseSpec& spec, const char* name_format, CaseResult& result) {
  for (int i = 0; i < spec.packets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, name_format, i);
    const std::uint32_t seed = 77u + static_cast<unsigned>(i);
    GeneratedInput input;
    switch (spec.inputs) {
      case Inputs::kPackets:
        input = WriteInboundPacket(name, spec.bytes, seed);
        break;
      case Inputs::kCountedPackets:
        input = WriteCountedPacket(name, spec.messages, seed, PacketDamage::kNone);
        break;
      case Inputs::kDamagedPackets:
        input = WriteCountedPacket(
            name, spec.messages, seed,
            i % 2 == 0 ? PacketDamage::kBytesAfterEnd : PacketDamage::kCutInText);
        // Delivered a while ago: a damaged packet written just now could
        // still be on its way, and would wait instead of becoming .bad.
        fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        break;
      case Inputs::kEchomailPacket:
        input = WriteEchomailPacket(name, spec.messages, kEchomailBytes);
        break;
      case Inputs::kUtf8Packets:
        input = WriteUtf8InboundPacket(name, spec.bytes, seed);
        break;
      case Inputs::kExportFile:
        std::exit(3);
    }
    result.bytes += input.bytes;
    result.messages += input.messages;
  }
}

// A whole packet goes once converted, a damaged one stays as .bad: anything
// else left behind means the run did not do the work it was timed for.
void CheckInboundLeft(const CaseSpec& spec) {
  int bad = 0, other = 0;
  for (const auto& entry : fs::directory_iterator("INBOUND")) {
    (entry.path().extension() == ".bad" ? bad : other) += 1;
  }
  const int expected_bad = spec.inputs == Inputs::kDamagedPackets ? spec.packets : 0;
  if (bad != expected_bad || other != 0) {
    std::fprintf(stderr, "%s: the import left %d .bad and %d other files of %d packets\n",
                 spec.name, bad, other, spec.packets);
    std::exit(5);
  }
}

bool PacketsWait() {
  for (const auto& entry : fs::directory_iterator("INBOUND")) {
    if (entry.path().extension() == ".pkt") return true;
  }
  return false;
}

// A packet with more messages than a run has bulletin ids for (the 1 GB
// one) is converted in parts by one run after the other, as the run cycle's
// runs would; a run that converts nothing ends the case.
void ImportAll(const Configuration& config) {
  LongInt bid = 100;
  for (;;) {
    RunObjects run(bid);
    const LongInt bids_left = run.bids.BidsLeftThisRun();
    ImportRun(config, run.mail_in, run.bids, run.counters, run.report);
    if (run.bids.BidsLeftThisRun() == bids_left || !PacketsWait()) return;
    bid = run.bids.Value();
  }
}

// The run alone, on packets already in place: the timed part of an import
// case, which the profiling aid (--convert) also runs by itself.
void TimeImport(const CaseSpec& spec, CaseResult& result) {
  const double cpu = CpuSeconds();
  const Configuration config = BenchConfiguration();
  const auto start = std::chrono::steady_clock::now();
  ImportAll(config);
  result.seconds = SecondsSince(start);
  result.cpu_seconds = CpuSeconds() - cpu;
  CheckInboundLeft(spec);
}

CaseResult RunImportCase(const CaseSpec& spec) {
  PrepareGateway();
  CaseResult result;
  WritePackets(spec, "INBOUND/in%05d.pkt", result);
  result.copy_seconds = TimedCopy("INBOUND", "copy.tmp", false);
  result.safe_copy_seconds = TimedCopy("INBOUND", "copy.tmp", true);
  TimeImport(spec, result);
  return result;
}

// The same packets as the import case, tossed by crashmail; its process's
// time is the case's time. crashmail takes only packets with names of eight
// hex digits.
CaseResult RunTossCase(const CaseSpec& spec) {
  fs::create_directory("INBOUND");
  CaseResult result;
  WritePackets(spec, "INBOUND/%08x.pkt", result);
  result.seconds = TimedToss(fs::current_path(), fs::absolute("INBOUND"), result.messages);
  return result;
}

// Keeps what a run leaves behind and the console transcript, for the check
// that a change to the conversion left its output bytes as they were.
void WriteTranscript() {
  std::FILE* file = std::fopen("transcript.txt", "wb");
  if (file == nullptr) std::exit(3);
  for (const std::string& line : TestTranscript()) std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

// The process's own peak resident memory in KiB (VmHWM), 0 if unknown. The
// parent cannot take it from wait4: the figure there counts every page the
// forked child shared with the parent before its exec, and the parent holds
// the transcripts of the cases before.
long PeakKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// Child side: runs one case, the conversion or crashmail's toss, in a fresh
// working directory and prints its figures. With `keep_dir` the case runs
// there and its outputs stay.
int RunCase(const CaseSpec& spec, bool toss, const std::string& keep_dir) {
  const fs::path dir = keep_dir.empty() ? fs::temp_directory_path() /
                                              ("tarnbridge-bench-" + std::to_string(getpid()))
                                        : fs::path(keep_dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  KeepingOutputs = !keep_dir.empty();
  const CaseResult r = toss             ? RunTossCase(spec)
                       : IsExport(spec) ? RunExportCase(spec)
                                        : RunImportCase(spec);
  if (keep_dir.empty()) {
    fs::current_path("/");
    fs::remove_all(dir);
  } else {
    WriteTranscript();
  }
  std::printf("%lld %lld %.6f %.6f %.6f %.6f %ld\n", static_cast<long long>(r.bytes),
              static_cast<long long>(r.messages), r.seconds, r.copy_seconds, r.safe_copy_seconds,
              r.cpu_seconds, PeakKib());
  return 0;
}

// Profiling aid: `--prepare NAME DIR` writes an import case's packets into
// DIR and stops; `--convert NAME DIR` then runs only the conversion there, so
// that strace, perf or callgrind see the run without the generator or the
// copies. Prints the figures a timed child prints (no copy times).
int PrepareCase(const CaseSpec& spec, const std::string& dir) {
  if (IsExport(spec)) return 2;
  fs::create_directories(dir);
  fs::current_path(dir);
  PrepareGateway();
  CaseResult result;
  WritePackets(spec, "INBOUND/in%05d.pkt", result);
  std::printf("%lld %lld\n", static_cast<long long>(result.bytes),
              static_cast<long long>(result.messages));
  return 0;
}

int ConvertCase(const CaseSpec& spec, const std::string& dir) {
  if (IsExport(spec)) return 2;
  fs::current_path(dir);
  PrepareGateway();
  CaseResult result;
  TimeImport(spec, result);
  std::printf("%.6f %.6f\n", result.seconds, result.cpu_seconds);
  return 0;
}

// One repeat's figures of a case.
struct Figures {
  long long bytes = 0, messages = 0;
  double seconds = 0, copy_seconds = 0, safe_copy_seconds = 0, cpu_seconds = 0;
  double peak_mib = 0;
  double toss_seconds = 0;  // crashmail's, beside an import; 0 where there is none
};

// Runs one case in a child process of its own, so that its peak memory is
// its own.
std::optional<Figures> RunChild(const CaseSpec& spec, bool toss, const std::string& keep_dir) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    execl("/proc/self/exe", "tarnbridge_bench", "--child", spec.name, toss ? "toss" : "run",
          keep_dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string output;
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], chunk, sizeof chunk)) > 0)
    output.append(chunk, static_cast<std::size_t>(got));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Figures f;
  long peak_kib = 0;
  // The figures are the child's last line.
  const std::size_t last = output.rfind('\n', output.size() >= 2 ? output.size() - 2 : 0);
  const std::string line = last == std::string::npos ? output : output.substr(last + 1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(line.c_str(), "%lld %lld %lf %lf %lf %lf %ld", &f.bytes, &f.messages, &f.seconds,
                  &f.copy_seconds, &f.safe_copy_seconds, &f.cpu_seconds, &peak_kib) != 7 ||
      peak_kib <= 0) {
    std::printf("%-24s failed (status %d)\n", spec.label, status);
    return std::nullopt;
  }
  f.peak_mib = static_cast<double>(peak_kib) / 1024.0;
  return f;
}

// One repeat of a case: the conversion and, beside an import, crashmail's
// toss of the same packets, each in a process of its own.
std::optional<Figures> RunOnce(const CaseSpec& spec) {
  std::optional<Figures> run = RunChild(spec, false, "");
  if (!run || !IsTossed(spec)) return run;
  const std::optional<Figures> tossed = RunChild(spec, true, "");
  if (!tossed) return std::nullopt;
  run->toss_seconds = tossed->seconds;
  return run;
}

// The repeats of one case. The machine's noise only ever makes a run
// slower, so the best shows what the code can do and the median what a run
// met on the machine as it was.
struct CaseRuns {
  const CaseSpec* spec;
  std::vector<Figures> runs;

  double Best(double Figures::*field) const {
    double best = runs.front().*field;
    for (const Figures& f : runs) best = std::min(best, f.*field);
    return best;
  }
  double Median(double Figures::*field) const {
    std::vector<double> values;
    for (const Figures& f : runs) values.push_back(f.*field);
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }
  double PeakMib() const {
    double peak = 0;
    for (const Figures& f : runs) peak = std::max(peak, f.peak_mib);
    return peak;
  }
  double Megabytes() const { return static_cast<double>(runs.front().bytes) / kMegabyte; }
};

void PrintHeading() {
  // vs safe: the conversion's speed over the safe copy's. cpu: the
  // conversion's processor time over its time; the rest it waited, mostly
  // for the disk. vs toss: the import's speed over crashmail's toss.
  std::printf("%-24s %8s %8s %8s %8s %11s %9s %6s %9s %7s %8s %5s %9s %7s\n", "case", "input MB",
              "messages", "MB/s", "med MB/s", "messages/s", "copy MB/s", "ratio", "safe MB/s",
              "vs safe", "peak MiB", "cpu", "toss MB/s", "vs toss");
}

// The best run's figures, and the median's speed.
void PrintRow(const CaseRuns& c) {
  const Figures& first = c.runs.front();
  const double mb = c.Megabytes();
  const double seconds = c.Best(&Figures::seconds);
  const double rate = mb / seconds;
  const double copy_rate = mb / c.Best(&Figures::copy_seconds);
  const double safe_rate = mb / c.Best(&Figures::safe_copy_seconds);
  double cpu = 0;
  for (const Figures& f : c.runs) {
    if (f.seconds == seconds) cpu = f.cpu_seconds / f.seconds;
  }
  std::printf("%-24s %8.1f %8lld %8.1f %8.1f %11.0f %9.1f %6.2f %9.1f %7.2f %8.1f %4.0f%%",
              c.spec->label, mb, first.messages, rate, mb / c.Median(&Figures::seconds),
              static_cast<double>(first.messages) / seconds, copy_rate, rate / copy_rate, safe_rate,
              rate / safe_rate, c.PeakMib(), 100.0 * cpu);
  if (IsTossed(*c.spec)) {
    const double toss = c.Best(&Figures::toss_seconds);
    std::printf(" %9.1f %7.1f\n", mb / toss, toss / seconds);
  } else {
    std::printf(" %9s %7s\n", "-", "-");
  }
  std::fflush(stdout);
}

std::optional<CaseRuns> RunAndReport(const CaseSpec& spec, int repeat) {
  CaseRuns c{&spec, {}};
  for (int i = 0; i < repeat; ++i) {
    const std::optional<Figures> run = RunOnce(spec);
    if (!run) return std::nullopt;
    c.runs.push_back(*run);
  }
  PrintRow(c);
  return c;
}

// The goals, each a ratio of two figures measured in this sitting: the best
// figures' ratio and the medians'. A goal counts as met when the medians
// meet it, so that one lucky run cannot pass for it.
class Goals {
 public:
  explicit Goals(const std::vector<CaseRuns>& results) : results_(results) {}

  void Print(bool large) const {
    std::printf("\ngoals (best / median; met when the median meets the goal)\n");
    for (const char* name : {"export-100mb", "import-100mb"}) {
      if (const CaseRuns* c = Find(name)) {
        Line(c->spec->label, Speedup(*c, &Figures::safe_copy_seconds),
             "of the durable copy's speed", ">=", 0.8);
      }
    }
    if (const CaseRuns* c = Find("echomail-48000")) {
      Line(c->spec->label, Speedup(*c, &Figures::toss_seconds), "times crashmail's toss", ">=", 15);
    }
    if (const CaseRuns* c = Find("packets-1000")) {
      Line(c->spec->label, Speedup(*c, &Figures::toss_seconds), "times crashmail's toss", ">=", 3);
    }
    TimeGoal("packets-10000", "packets-1000", true, "time per packet of 1000's", 1.2);
    TimeGoal("damaged-4000", "damaged-1000", false, "times 1000's time", 4);
    MemoryGoals(large);
  }

 private:
  struct Ratio {
    double best, median;
  };

  const CaseRuns* Find(const char* name) const {
    for (const CaseRuns& c : results_) {
      if (std::string(c.spec->name) == name) return &c;
    }
    return nullptr;
  }

  // The conversion's speed over its yardstick's, measured in the same repeats.
  static Ratio Speedup(const CaseRuns& c, double Figures::*yardstick) {
    return {c.Best(yardstick) / c.Best(&Figures::seconds),
            c.Median(yardstick) / c.Median(&Figures::seconds)};
  }

  static void Line(const char* what, Ratio ratio, const char* unit, const char* relation,
                   double goal) {
    const bool at_least = std::string(relation) == ">=";
    const bool met = at_least ? ratio.median >= goal : ratio.median <= goal;
    std::printf("  %-24s %6.2f / %6.2f %-28s (goal %s %.2f) %s\n", what, ratio.best, ratio.median,
                unit, relation, goal, met ? "met" : "NOT MET");
  }

  // `larger`'s time over `smaller`'s, per packet when `per_packet`.
  void TimeGoal(const char* larger, const char* smaller, bool per_packet, const char* unit,
                double goal) const {
    const CaseRuns* large = Find(larger);
    const CaseRuns* small = Find(smaller);
    if (large == nullptr || small == nullptr) return;
    const double scale =
        per_packet ? static_cast<double>(small->spec->packets) / large->spec->packets : 1.0;
    const Ratio ratio{scale * large->Best(&Figures::seconds) / small->Best(&Figures::seconds),
                      scale * large->Median(&Figures::seconds) / small->Median(&Figures::seconds)};
    Line(large->spec->label, ratio, unit, "<=", goal);
  }

  // Under 6 MiB in every case, and flat (less than 0.25 MiB more) from the
  // 10 MB input to the largest one run, in each direction.
  void MemoryGoals(bool large) const {
    if (results_.empty()) return;
    double peak = 0;
    for (const CaseRuns& c : results_) peak = std::max(peak, c.PeakMib());
    std::printf("  %-24s %6.1f MiB at most %-17s (goal < 6.00) %s\n", "peak memory", peak, "",
                peak < 6.0 ? "met" : "NOT MET");
    const char* const names[][3] = {{"export-10mb", "export-100mb", "export-1gb"},
                                    {"import-10mb", "import-100mb", "import-1gb"}};
    for (const auto& direction : names) {
      const CaseRuns* base = Find(direction[0]);
      const CaseRuns* top = Find(direction[2]) ? Find(direction[2]) : Find(direction[1]);
      if (base == nullptr || top == nullptr) continue;
      const std::string what = std::string(direction[0]).substr(0, 6) + " peak 10 MB -> " +
                               (top->Megabytes() >= 1000 ? "1 GB" : "100 MB");
      const double growth = top->PeakMib() - base->PeakMib();
      std::printf("  %-24s %+6.2f MiB %-24s (goal < +0.25) %s\n", what.c_str(), growth,
                  large ? "" : "(1 GB with --large)", growth < 0.25 ? "met" : "NOT MET");
    }
  }

  const std::vector<CaseRuns>& results_;
};

// Converts the 10 MB inputs and the 1000 packets into subdirectories of
// `dir` and leaves their outputs there (scripts/bench --verify hashes them).
int KeepOutputs(const std::string& dir) {
  const struct {
    const char* name;
    const char* place;
  } kept[] = {{"export-10mb", "export"}, {"import-10mb", "import"}, {"import-1000", "packets"}};
  for (const auto& k : kept) {
    const fs::path place = fs::absolute(dir) / k.place;
    fs::remove_all(place);
    if (!RunChild(*FindCase(k.name), false, place.string())) return 1;
  }
  return 0;
}

struct Options {
  bool quick = false;
  bool large = false;
  int repeat = 5;
  std::vector<std::string> names;  // of --case: parts of case names
};

// The cases to run: all but the large ones (those too with --large), the
// 1 MB ones with --quick, and of those only the ones named by --case: in
// full, or by the words before a dash ("damaged" names both damaged cases).
std::vector<const CaseSpec*> ChosenCases(const Options& options) {
  std::vector<const CaseSpec*> chosen;
  for (const CaseSpec& spec : kAllCases) {
    if (spec.large && !options.large) continue;
    const std::string name = spec.name;
    if (options.quick && name != "export-1mb" && name != "import-1mb") continue;
    const bool named =
        std::any_of(options.names.begin(), options.names.end(),
                    [&](const std::string& n) { return name == n || name.starts_with(n + "-"); });
    if (!options.names.empty() && !named) continue;
    chosen.push_back(&spec);
  }
  return chosen;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tarnbridge_bench [--quick] [--large] [--repeat N] [--case NAME]... | "
               "--outputs DIR | --prepare NAME DIR | --convert NAME DIR\ncases:");
  for (const CaseSpec& spec : kAllCases) {
    std::fprintf(stderr, " %s%s", spec.name, spec.large ? " (--large)" : "");
  }
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") {
    const CaseSpec* spec = FindCase(argv[2]);
    if (spec == nullptr) return 2;
    return RunCase(*spec, std::string(argv[3]) == "toss", argv[4]);
  }
  if (argc == 4 && (std::string(argv[1]) == "--prepare" || std::string(argv[1]) == "--convert")) {
    const CaseSpec* spec = FindCase(argv[2]);
    if (spec == nullptr) return Usage();
    return std::string(argv[1]) == "--prepare" ? PrepareCase(*spec, argv[3])
                                               : ConvertCase(*spec, argv[3]);
  }
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--large") {
      options.large = true;
    } else if (arg == "--repeat" && i + 1 < argc) {
      options.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--case" && i + 1 < argc) {
      options.names.emplace_back(argv[++i]);
    } else if (arg == "--outputs" && i + 1 < argc) {
      return KeepOutputs(argv[++i]);
    } else {
      return Usage();
    }
  }
  const std::vector<const CaseSpec*> cases = ChosenCases(options);
  if (cases.empty()) return Usage();
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("best and median of %d runs each; load average %.1f at the start\n", options.repeat,
              load[0]);
  PrintHeading();
  std::vector<CaseRuns> results;
  bool failed = false;
  for (const CaseSpec* spec : cases) {
    std::optional<CaseRuns> c = RunAndReport(*spec, options.repeat);
    if (c) {
      results.push_back(*c);
    } else {
      failed = true;
    }
  }
  if (!options.quick) Goals(results).Print(options.large);
  getloadavg(load, 3);
  std::printf("load average %.1f at the end\n", load[0]);
  // A failed case, a rejected toss among them, fails the benchmark.
  return failed ? 1 : 0;
}
