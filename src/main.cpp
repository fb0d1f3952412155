// Tarnbridge: a mail gateway between an FBB packet-radio BBS and FidoNet.
// Without arguments the sysop works in the console; with any argument one
// conversion run is made (FBB's batch job, cron). Only --help and --version
// are looked at; every other argument just means unattended use.
#include <cstdio>
#include <string_view>

#include "1_platform/exit_path.h"
#include "1_platform/presentation.h"
#include "7_run/run_cycle.h"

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
    "  tarnbridge --help     this text\n"
    "  tarnbridge --version  the version\n"
    "\n"
    "The console needs a terminal with cursor control (TERM such as xterm or\n"
    "linux); started without one, it says so and ends with status 1.\n"
    "\n"
    "The exit status is otherwise 0; a fatal error is explained on the screen\n"
    "and in the transcript on standard output.\n";

constexpr const char* kNoConsoleTerminal =
    "tarnbridge: the console needs a terminal like xterm; batch run: tarnbridge run\n";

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
