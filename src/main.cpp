// Tarnbridge: a mail gateway between an FBB packet-radio BBS and FidoNet.
// Without arguments the sysop works in the console; with any argument one
// conversion run is made (FBB's batch job, cron). Only --help, --version and
// --check are looked at; every other argument just means unattended use.
#include <cstdio>
#include <string_view>

#include "run/health_check.h"
#include "run/run_cycle.h"
#include "platform/cp437.h"
#include "platform/exit_path.h"
#include "platform/presentation.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarnbridge [ARGUMENT...]\n"
    "\n"
    "Mail gateway between an FBB packet-radio BBS and FidoNet. Run it in the\n"
    "gateway's working directory (the one holding GATE_BBS.CFG, GATE_USR.CFG,\n"
    "GATE_ARP.CFG and GATE_ARF.CFG).\n"
    "\n"
    "  tarnbridge          the sysop console: configure, then GO! converts\n"
    "  tarnbridge run      any argument: one conversion run, then exit\n"
    "                      (for FBB's batch job or cron)\n"
    "  tarnbridge --check    tells what a run would find, changing nothing\n"
    "  tarnbridge --help     this text\n"
    "  tarnbridge --version  the version\n"
    "\n"
    "The console needs a terminal with cursor control (TERM such as xterm or\n"
    "linux); started without one, it says so and ends with status 1.\n"
    "\n"
    "The exit status is otherwise 0; a fatal error is explained on the screen\n"
    "and in the transcript on standard output.\n"
    "\n"
    "--check prints one line per finding, \"STATUS  TOPIC: TEXT\", STATUS one of\n"
    "ok, FAILED, warning, info: the integrity test's checks with their settings,\n"
    "the run lock, FBBMAIL, FBB's lock, the inbound packets, an unimported\n"
    "MAIL.IN and the last run's record in TARNBR.LOG. Its exit status is 0 when\n"
    "a run would go ahead, 1 when it would not.\n";

constexpr const char* kNoConsoleTerminal =
    "tarnbridge: the console needs a terminal like xterm; batch run: tarnbridge run\n";

// Plain lines on standard output: monitoring reads them, so the console
// does not start.
int Check() {
  bool go = false;
  const int code = RunProgram([&go] {
    go = HealthCheck([](const std::string& line) { std::puts(Cp437ToUtf8(line).c_str()); });
  });
  return code == 0 && go ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    const std::string_view argument = argv[1];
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
  const bool unattended = argc > 1;
  if (!unattended && TerminalCannotShowConsole()) {
    std::fputs(kNoConsoleTerminal, stderr);
    return 1;
  }
  return RunProgram([unattended] {
    StartPresentation();
    RunGateway(unattended);
  });
}
