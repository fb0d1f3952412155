// Tarnbridge: a mail gateway between an FBB packet-radio BBS and FidoNet.
// Without arguments the sysop works in the console; with any argument one
// conversion run is made (FBB's batch job, cron). --help, --version and
// --check stand alone; any other argument beginning with "-" is a mistyped
// option and gives the usage, so that it never starts a live run; a word
// just means unattended use.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "platform/cp437.h"
#include "platform/exit_path.h"
#include "platform/screen/presentation.h"
#include "run/health_check.h"
#include "run/run_cycle.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarnbridge [ARGUMENT...]\n"
    "\n"
    "Mail gateway between an FBB packet-radio BBS and FidoNet. Run it in the\n"
    "gateway's working directory (the one holding GATE_BBS.CFG, GATE_USR.CFG,\n"
    "GATE_ARP.CFG and GATE_ARF.CFG).\n"
    "\n"
    "  tarnbridge          the sysop console: configure, then GO! converts\n"
    "  tarnbridge run      any word: one conversion run, then exit\n"
    "                      (for FBB's batch job or cron)\n"
    "  tarnbridge --check    tells what a run would find, changing nothing\n"
    "  tarnbridge --help     this text\n"
    "  tarnbridge --version  the version\n"
    "\n"
    "An argument beginning with \"-\" is an option: any other than these three,\n"
    "or one of them with other arguments, gives this text on standard error\n"
    "and status 2, without a run.\n"
    "\n"
    "The console needs a terminal with cursor control (TERM such as xterm or\n"
    "linux) on standard input and output; started without one, it says so and\n"
    "ends with status 1.\n"
    "\n"
    "An unattended run ends with status 0 when it ran to its end, was stopped\n"
    "by SIGTERM, SIGHUP or SIGINT (nothing is lost) or found another run in\n"
    "progress; 1 when it ended in the fatal error report (explained in the\n"
    "transcript on standard output); 3 when it halted without converting: the\n"
    "first-run dialog (GATE_BID.BIN missing) or a failed integrity test. The\n"
    "console ends with 0 otherwise, also after a fatal error.\n"
    "\n"
    "--check prints a first line for monitoring, \"TARNBRIDGE OK - ...\" (or\n"
    "WARNING, CRITICAL, UNKNOWN), then one line per finding, \"STATUS  TOPIC:\n"
    "TEXT\", STATUS one of ok, FAILED, warning, info: the integrity test's checks\n"
    "with their settings, GATE_BID.BIN, the run lock, the directories and files\n"
    "a run writes, FBBMAIL, FBB's lock, the inbound packets, MAIL.IN and the\n"
    "last run's record in TARNBR.LOG, with access judged for the owner of the\n"
    "working directory. Its exit status is 0 when a run would go ahead, 1 when\n"
    "it would with a warning (a run in progress, mail left waiting), 2 when it\n"
    "would not go ahead, 3 when the check itself failed.\n";

constexpr const char* kNoConsoleTerminal =
    "tarnbridge: the console needs a terminal like xterm; batch run: tarnbridge run\n";

// Plain lines on standard output: monitoring reads them, so the console
// does not start. The status is the monitoring plugins' own.
int Check() {
  CheckStatus status = CheckStatus::kUnknown;
  const int code = RunProgram([&status] {
    status = HealthCheck([](const std::string& line) { std::puts(Cp437ToUtf8(line).c_str()); });
  });
  if (code != 0) {
    std::puts("TARNBRIDGE UNKNOWN - the check itself failed");
    return static_cast<int>(CheckStatus::kUnknown);
  }
  return static_cast<int>(status);
}

constexpr int kUsageStatus = 2;
constexpr int kFatalErrorStatus = 1;
constexpr int kHaltedStatus = 3;

// The fatal report lets the process end with 0, as the sysop at the console
// has read it; unattended, cron, systemd and monitoring have only the status
// to learn that a run did not do its work.
int UnattendedStatus(int code) {
  if (code != 0) return kFatalErrorStatus;
  switch (BodyEnded()) {
    case BodyEnd::kReturned:
    case BodyEnd::kStopped:
      return 0;
    case BodyEnd::kHalted:
      return kHaltedStatus;
    case BodyEnd::kFailed:
      break;
  }
  return kFatalErrorStatus;
}

bool IsOption(std::string_view argument) {
  return argument.starts_with('-');
}

bool IsKnownOption(std::string_view argument) {
  return argument == "--help" || argument == "--version" || argument == "--check";
}

// The usage on standard error, for an option the program does not know or
// a known one in company ("--check run" must not start a run either).
int RefuseArguments(std::span<char*> arguments) {
  const auto unknown = std::ranges::find_if(arguments, [](std::string_view argument) {
    return IsOption(argument) && !IsKnownOption(argument);
  });
  const auto first_option = std::ranges::find_if(arguments, IsOption);
  const std::string_view wrong = *(unknown != arguments.end() ? unknown : first_option);
  const char* why = IsKnownOption(wrong) ? "takes no other argument" : "is an unknown option";
  std::fprintf(stderr, "tarnbridge: %.*s %s\n\n", static_cast<int>(wrong.size()), wrong.data(),
               why);
  std::fputs(kUsage, stderr);
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> arguments(argv + 1, argc > 1 ? argc - 1 : 0);
  if (arguments.size() == 1) {
    const std::string_view argument = arguments[0];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::puts("tarnbridge 1.0n");
      return 0;
    }
    if (argument == "--check") return Check();
  }
  for (const std::string_view argument : arguments) {
    if (IsOption(argument)) return RefuseArguments(arguments);
  }
  const bool unattended = !arguments.empty();
  if (!unattended && TerminalCannotShowConsole()) {
    std::fputs(kNoConsoleTerminal, stderr);
    return 1;
  }
  const int code = RunProgram([unattended] {
    StartPresentation(unattended);
    RunGateway(unattended);
  });
  return unattended ? UnattendedStatus(code) : code;
}
