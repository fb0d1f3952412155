// Throughput benchmark: converts generated inputs of several sizes in-process
// (headless, virtual clock) and prints MB/s, messages/s and peak resident
// memory beside the MB/s of a plain buffered copy of the same bytes, measured
// in the same process right before the conversion, and of a safe copy done
// the simple way: the same copy synced once written, then deleted, as a
// conversion makes its output durable before it deletes its input. Beside
// each import stands crashmail tossing the same packets into message bases.
// Each case runs in a fresh process of its own, so its peak memory is its
// own, and several times: the best conversion, copy and toss are shown.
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
#include "platform/presentation.h"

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

// The yardstick: the same bytes read and written through 64 KiB buffers.
// The safe copy also syncs each copy and deletes it, as a conversion syncs
// its output and deletes an input of about that size; its time includes both.
double TimedCopy(const std::vector<fs::path>& files, const fs::path& target, bool safe) {
  std::vector<char> buffer(64 * 1024);
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& file : files) {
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

void PrepareGateway() {
  UseTestPresentation();
  // The recorded outputs' routing lines were stamped in a zone one hour
  // ahead of UTC, whatever zone the machine is in.
  setenv("TZ", "<+01>-1", 1);
  tzset();
  if (KeepingOutputs) UseVirtualClock(DateTime{1996, 12, 1, 12, 0, 0});
  ConfigureBenchGateway();
  for (const char* dir : {"INBOUND", "OUTBOUND", "FBBIMPORT", "FBBEXPORT"})
    fs::create_directory(dir);
}

// What the run cycle hands a run; the bulletin numbers go from 101 on.
struct RunObjects {
  RunObjects() { bids.Set(100); }
  MailInWriter mail_in;
  BidCounter bids;
  RunCounters counters;
  ConsoleReport report;
};

CaseResult RunExportCase(std::int64_t bytes) {
  PrepareGateway();
  const GeneratedInput input = WriteExportFile("FBBEXPORT/FBBMAIL", bytes);
  CaseResult result{input.bytes, input.messages};
  result.copy_seconds = TimedCopy({"FBBEXPORT/FBBMAIL"}, "copy.tmp", false);
  result.safe_copy_seconds = TimedCopy({"FBBEXPORT/FBBMAIL"}, "copy.tmp", true);
  const double cpu = CpuSeconds();
  RunObjects run;
  const auto start = std::chrono::steady_clock::now();
  ExportRun(run.mail_in, run.bids, run.counters, run.report);
  result.seconds = SecondsSince(start);
  result.cpu_seconds = CpuSeconds() - cpu;
  return result;
}

// The inbound packets of an import case, named by `name_format` from their
// number, their bytes and messages counted into `result`.
std::vector<fs::path> WritePackets(std::int64_t bytes, int packets, const char* name_format,
                                   CaseResult& result) {
  std::vector<fs::path> files;
  for (int i = 0; i < packets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, name_format, i);
    const GeneratedInput input = WriteInboundPacket(name, bytes, 77u + static_cast<unsigned>(i));
    result.bytes += input.bytes;
    result.messages += input.messages;
    files.emplace_back(name);
  }
  return files;
}

CaseResult RunImportCase(std::int64_t bytes, int packets) {
  PrepareGateway();
  CaseResult result;
  const std::vector<fs::path> files = WritePackets(bytes, packets, "INBOUND/in%05d.pkt", result);
  result.copy_seconds = TimedCopy(files, "copy.tmp", false);
  result.safe_copy_seconds = TimedCopy(files, "copy.tmp", true);
  const double cpu = CpuSeconds();
  RunObjects run;
  const auto start = std::chrono::steady_clock::now();
  ImportRun(run.mail_in, run.bids, run.counters, run.report);
  result.seconds = SecondsSince(start);
  result.cpu_seconds = CpuSeconds() - cpu;
  return result;
}

// The same packets as the import case, tossed by crashmail; its process's
// time is the case's time. crashmail takes only packets with names of eight
// hex digits.
CaseResult RunTossCase(std::int64_t bytes, int packets) {
  fs::create_directory("INBOUND");
  CaseResult result;
  WritePackets(bytes, packets, "INBOUND/%08x.pkt", result);
  result.seconds = TimedToss(fs::current_path(), fs::absolute("INBOUND"), result.messages);
  return result;
}

CaseResult RunKind(const std::string& kind, std::int64_t bytes, int packets) {
  if (kind == "export") return RunExportCase(bytes);
  if (kind == "toss") return RunTossCase(bytes, packets);
  return RunImportCase(bytes, packets);
}

// Keeps what a run leaves behind and the console transcript, for the check
// that a change to the conversion left its output bytes as they were.
void WriteTranscript() {
  std::FILE* file = std::fopen("transcript.txt", "wb");
  if (file == nullptr) std::exit(3);
  for (const std::string& line : TestTranscript()) std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

// Child side: runs one case in a fresh working directory and prints its
// figures. With `keep_dir` the case runs there and its outputs stay.
int RunCase(const std::string& kind, std::int64_t bytes, int packets, const std::string& keep_dir) {
  const fs::path dir = keep_dir.empty() ? fs::temp_directory_path() /
                                              ("tarnbridge-bench-" + std::to_string(getpid()))
                                        : fs::path(keep_dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  KeepingOutputs = !keep_dir.empty();
  const CaseResult r = RunKind(kind, bytes, packets);
  if (keep_dir.empty()) {
    fs::current_path("/");
    fs::remove_all(dir);
  } else {
    WriteTranscript();
  }
  std::printf("%lld %lld %.6f %.6f %.6f %.6f\n", static_cast<long long>(r.bytes),
              static_cast<long long>(r.messages), r.seconds, r.copy_seconds, r.safe_copy_seconds,
              r.cpu_seconds);
  return 0;
}

struct CaseSpec {
  const char* label;
  const char* kind;
  std::int64_t bytes;
  int packets;
};

const std::vector<CaseSpec> kAllCases = {
    {"export FBBMAIL 1 MB", "export", 1 * kMegabyte, 1},
    {"export FBBMAIL 10 MB", "export", 10 * kMegabyte, 1},
    {"export FBBMAIL 100 MB", "export", 100 * kMegabyte, 1},
    {"import packet 1 MB", "import", 1 * kMegabyte, 1},
    {"import packet 10 MB", "import", 10 * kMegabyte, 1},
    {"import packet 100 MB", "import", 100 * kMegabyte, 1},
    {"import 1000 packets", "import", 3000, 1000},
};

// The positions of the cases in kAllCases, which the goals compare.
enum CaseIndex { kExport1, kExport10, kExport100, kImport1, kImport10, kImport100, kPackets };

struct Figures {
  long long bytes = 0, messages = 0;
  double seconds = 0, copy_seconds = 0, safe_copy_seconds = 0, cpu_seconds = 0;
  double peak_mib = 0;
  double toss_seconds = 0;  // crashmail's, beside an import; 0 beside an export
};

// Runs one case in a child process of its own, so that its peak memory is
// its own.
std::optional<Figures> RunChild(const CaseSpec& spec, const std::string& keep_dir) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    const std::string bytes = std::to_string(spec.bytes);
    const std::string packets = std::to_string(spec.packets);
    execl("/proc/self/exe", "tarnbridge_bench", "--case", spec.kind, bytes.c_str(), packets.c_str(),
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
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Figures f;
  // The figures are the child's last line.
  const std::size_t last = output.rfind('\n', output.size() >= 2 ? output.size() - 2 : 0);
  const std::string line = last == std::string::npos ? output : output.substr(last + 1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(line.c_str(), "%lld %lld %lf %lf %lf %lf", &f.bytes, &f.messages, &f.seconds,
                  &f.copy_seconds, &f.safe_copy_seconds, &f.cpu_seconds) != 6) {
    std::printf("%-22s failed (status %d)\n", spec.label, status);
    return std::nullopt;
  }
  f.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return f;
}

// Keeps the best of each figure: the machine's noise only ever makes a run
// slower.
void KeepBest(Figures& best, const Figures& run) {
  if (run.seconds < best.seconds) {
    best.seconds = run.seconds;
    best.cpu_seconds = run.cpu_seconds;
  }
  best.copy_seconds = std::min(best.copy_seconds, run.copy_seconds);
  best.safe_copy_seconds = std::min(best.safe_copy_seconds, run.safe_copy_seconds);
  best.peak_mib = std::max(best.peak_mib, run.peak_mib);
  best.toss_seconds = std::min(best.toss_seconds, run.toss_seconds);
}

// One repeat of a case: the conversion and, beside an import, crashmail's
// toss of the same packets, each in a process of its own.
std::optional<Figures> RunOnce(const CaseSpec& spec) {
  std::optional<Figures> run = RunChild(spec, "");
  if (!run || std::string(spec.kind) != "import") return run;
  const CaseSpec toss{spec.label, "toss", spec.bytes, spec.packets};
  const std::optional<Figures> tossed = RunChild(toss, "");
  if (!tossed) return std::nullopt;
  run->toss_seconds = tossed->seconds;
  return run;
}

void PrintRow(const char* label, const Figures& f) {
  const double mb = static_cast<double>(f.bytes) / kMegabyte;
  const double rate = mb / f.seconds;
  const double copy_rate = mb / f.copy_seconds;
  const double safe_rate = mb / f.safe_copy_seconds;
  std::printf("%-22s %9.1f %9lld %9.1f %11.0f %10.1f %7.2f %10.1f %7.2f %9.1f %6.0f%%", label, mb,
              f.messages, rate, static_cast<double>(f.messages) / f.seconds, copy_rate,
              rate / copy_rate, safe_rate, safe_rate / copy_rate, f.peak_mib,
              100.0 * f.cpu_seconds / f.seconds);
  if (f.toss_seconds > 0) {
    std::printf(" %10.1f %8.1f\n", mb / f.toss_seconds, f.toss_seconds / f.seconds);
  } else {
    std::printf(" %10s %8s\n", "-", "-");
  }
  std::fflush(stdout);
}

// The best of `repeat` runs for the conversion, the copies and the toss.
std::optional<Figures> RunAndReport(const CaseSpec& spec, int repeat) {
  std::optional<Figures> best;
  for (int i = 0; i < repeat; ++i) {
    const std::optional<Figures> run = RunOnce(spec);
    if (!run) return std::nullopt;
    if (!best) {
      best = run;
      continue;
    }
    KeepBest(*best, *run);
  }
  PrintRow(spec.label, *best);
  return best;
}

const char* Verdict(bool met) {
  return met ? "met" : "NOT MET";
}

// The largest conversions at half the safe copy's speed or more.
void PrintSafeCopyGoal(const std::vector<std::optional<Figures>>& results) {
  for (const CaseIndex i : {kExport100, kImport100}) {
    if (!results[i]) continue;
    const double ratio = results[i]->safe_copy_seconds / results[i]->seconds;
    std::printf("  %s: %.2f of the safe copy's speed (>= 0.50) %s\n", kAllCases[i].label, ratio,
                Verdict(ratio >= 0.5));
  }
}

// An import `factor` times as fast as crashmail's toss of the same packets.
void PrintTossGoal(const std::vector<std::optional<Figures>>& results, CaseIndex i, double factor) {
  if (!results[i]) return;
  const double ratio = results[i]->toss_seconds / results[i]->seconds;
  std::printf("  %s: %.1f times as fast as crashmail's toss (>= %.0f) %s\n", kAllCases[i].label,
              ratio, factor, Verdict(ratio >= factor));
}

// Peak memory under 6 MiB in every case, and flat (less than 0.25 MiB more)
// from the 10 MB inputs to the 100 MB ones.
void PrintMemoryGoal(const std::vector<std::optional<Figures>>& results) {
  double peak = 0;
  for (const std::optional<Figures>& f : results) {
    if (f) peak = std::max(peak, f->peak_mib);
  }
  std::printf("  peak memory: at most %.1f MiB (< 6 MiB) %s\n", peak, Verdict(peak < 6.0));
  const struct {
    const char* name;
    CaseIndex small, large;
  } directions[] = {{"export", kExport10, kExport100}, {"import", kImport10, kImport100}};
  for (const auto& d : directions) {
    if (!results[d.small] || !results[d.large]) continue;
    const double growth = results[d.large]->peak_mib - results[d.small]->peak_mib;
    std::printf("  %s peak 10 -> 100 MB: %+.2f MiB (< 0.25) %s\n", d.name, growth,
                Verdict(growth < 0.25));
  }
}

void PrintGoals(const std::vector<std::optional<Figures>>& results) {
  std::printf("\ngoals\n");
  PrintSafeCopyGoal(results);
  for (const CaseIndex i : {kImport1, kImport10, kImport100}) PrintTossGoal(results, i, 10);
  PrintMemoryGoal(results);
  PrintTossGoal(results, kPackets, 1);
}

// Converts the 10 MB inputs and the 1000 packets into subdirectories of
// `dir` and leaves their outputs there (scripts/bench --verify hashes them).
int KeepOutputs(const std::string& dir) {
  const CaseSpec cases[] = {kAllCases[kExport10], kAllCases[kImport10], kAllCases[kPackets]};
  const char* const names[] = {"export", "import", "packets"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path place = fs::absolute(dir) / names[i];
    fs::remove_all(place);
    if (!RunChild(cases[i], place.string())) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--case") {
    return RunCase(argv[2], std::atoll(argv[3]), std::atoi(argv[4]), argv[5]);
  }
  bool quick = false;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--outputs" && i + 1 < argc) {
      return KeepOutputs(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: tarnbridge_bench [--quick] [--repeat N] | --outputs DIR\n");
      return 2;
    }
  }
  std::vector<CaseSpec> cases = kAllCases;
  if (quick) cases = {kAllCases[kExport1], kAllCases[kImport1]};
  std::printf("best of %d runs each\n", repeat);
  // safe: the copy synced and deleted, and its speed over the plain copy's.
  // cpu: the conversion's processor time over its time; the rest it waited,
  // mostly for the disk.
  // toss: crashmail tossing the same packets; vs toss: the import's speed
  // over the toss's.
  std::printf("%-22s %9s %9s %9s %11s %10s %7s %10s %7s %9s %7s %10s %8s\n", "case", "input MB",
              "messages", "MB/s", "messages/s", "copy MB/s", "ratio", "safe MB/s", "safe",
              "peak MiB", "cpu", "toss MB/s", "vs toss");
  std::vector<std::optional<Figures>> results;
  for (const CaseSpec& spec : cases) results.push_back(RunAndReport(spec, repeat));
  if (!quick) PrintGoals(results);
  // A failed case, a rejected toss among them, fails the benchmark.
  return std::all_of(results.begin(), results.end(), [](const auto& f) { return f.has_value(); })
             ? 0
             : 1;
}
