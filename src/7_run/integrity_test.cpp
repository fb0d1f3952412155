/*
 * Decides whether the configuration in Settings is complete enough for a conversion run. Small
 * predicates look at files, directories, addresses and the gate mode, and each result goes through
 * one reporting function that clears a shared flag on failure. All checks run even after one has
 * failed, so the sysop sees the whole list at once before being sent to the menu.
 */
#include "7_run/integrity_test.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "1_platform/clock.h"
#include "1_platform/text_screen.h"
#include "3_gateway/config_store.h"
#include "3_gateway/shared_helpers.h"
#include "6_console/main_menu.h"

namespace {

constexpr unsigned kFailurePause = 10000;
constexpr char kBell = '\a';

bool AllFilesExist() {
  for (const std::string_view name :
       {"GATE_BBS.CFG", "GATE_USR.CFG", "GATE_ARP.CFG", "GATE_ARF.CFG"}) {
    if (!FileExists(name)) return false;
  }
  return true;
}

bool AllDirsExist() {
  for (const std::string* dir :
       {&Settings.MailInDir, &Settings.ExportDir, &Settings.PktGetDir, &Settings.PktPutDir}) {
    if (!DirExists(*dir)) return false;
  }
  return true;
}

bool AddressesSet() {
  // Zero stands for a word not set. The two points are left out of the list, so a point of 0
  // passes here too.
  for (const Word part : {Settings.OrigZone, Settings.OrigNet, Settings.OrigNode, Settings.DestZone,
                          Settings.DestNet, Settings.DestNode}) {
    if (part == 0) return false;
  }
  return true;
}

// A point of 0 is a valid address, so only zone, net and node must be set.
bool GateSet(const FidoAddress& gate) {
  return gate.zone != 0 && gate.net != 0 && gate.node != 0;
}

bool ModeIsOneOf(std::initializer_list<std::string_view> modes) {
  for (const std::string_view mode : modes) {
    if (Settings.UucpGateMode == mode) return true;
  }
  return false;
}

// Only ever lowers the flag, so a later check that passes cannot hide an earlier failure.
void Check(bool passed, std::string_view message, bool& all_passed) {
  if (passed) return;
  all_passed = false;
  WriteLn("BAD");
  WriteLn(std::string(message) + kBell);
}

}  // namespace

bool IntegrityTest() {
  bool ok = true;
  Write(" Performing Integrity-Test...");
  Check(AllFilesExist(), " FAILED: GATE_BBS.CFG/GATE_USR.CFG/GATE_ARP.CFG or GATE_ARF not Found!",
        ok);
  Check(AllDirsExist(), " FAILED: 1 or more DIRs not found or not set !", ok);
  Check(!Settings.BbsCall.empty() && !Settings.HRoute.empty(),
        " FAILED: BBScall or H-Route not set!", ok);
  Check(!Settings.Origin.empty(), " FAILED: Origin-line not set!", ok);
  Check(AddressesSet(), " FAILED: Zone/Net or Node not set!", ok);
  Check(!Settings.FidoMailTo.empty(), " FAILED: @... (Example: @FIDO) not set!", ok);
  Check(ModeIsOneOf({"0", "1", "2", "3"}),
        " FAILED: FidoNet<>InterNet Gate setting should be 0,1 or 2 !", ok);
  // Reads as "if the mode uses this gate, its address must be set": mode 0 needs neither gate, 1
  // this one, 2 the reserved one, 3 both.
  Check(!ModeIsOneOf({"1", "3"}) || GateSet(Settings.ElcomGate),
        " FAILED: Wrong Elcom FidoNet<>InterNet Gateway Adress!", ok);
  Check(!ModeIsOneOf({"2", "3"}) || GateSet(Settings.ReservedGate),
        " FAILED: Wrong Reserved FidoNet<>InterNet Gateway Adress!", ok);
  if (!ok) {
    Delay(kFailurePause);
    MainMenu();
    // False even if the sysop has just repaired everything in the menu; the settings count as good
    // only when a new call passes.
    return false;
  }
  WriteLn("OK");
  return true;
}
