/*
 * Decides before a conversion run whether the loaded configuration is complete enough to go ahead.
 * The rows of kChecks pair a predicate with the text shown when it fails and with a function that
 * spells out the settings concerned. IntegrityTest walks the rows in order and uses the predicate
 * and failure text; IntegrityChecks hands out the same rows, so that both uses judge alike. The
 * predicates compare texts with the empty string, so the configuration has to be trimmed first, as
 * ConversionRun does.
 */
#include "run/integrity_test.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "config/shared_helpers.h"
#include "console/main_menu.h"
#include "platform/clock.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr unsigned kFailurePause = 10000;
constexpr char kBell = '\a';

// AllFilesExist and TableFilesSetting both walk this list, but the failure text in kChecks spells
// the names out itself and must be kept in step by hand.
constexpr std::array<std::string_view, 4> kTableFiles = {"GATE_BBS.CFG", "GATE_USR.CFG",
                                                         "GATE_ARP.CFG", "GATE_ARF.CFG"};

// Loading passes over a missing table file in silence and keeps the old values, so a run notices
// the gap here. The configuration is unused; the parameter is there to fit IntegrityCheck::passes.
bool AllFilesExist(const Configuration&) {
  for (const std::string_view name : kTableFiles) {
    if (!FileExists(name)) return false;
  }
  return true;
}

// Stops at the first directory that is not there. The failure text does not say which one it was;
// DirsSetting lists the same four with their values.
bool AllDirsExist(const Configuration& config) {
  const MainSettings& s = config.Settings;
  for (const std::string* dir : {&s.MailInDir, &s.ExportDir, &s.PktGetDir, &s.PktPutDir}) {
    if (!DirExists(*dir)) return false;
  }
  return true;
}

bool CallAndRouteSet(const Configuration& config) {
  return !config.Settings.BbsCall.empty() && !config.Settings.HRoute.empty();
}

bool OriginSet(const Configuration& config) {
  return !config.Settings.Origin.empty();
}

// The points are left out because 0 is a valid one: 2:280/100.0 passes, while 2:280/0.5 fails on
// its node.
bool AddressesSet(const Configuration& config) {
  const MainSettings& s = config.Settings;
  for (const Word part : {s.OrigZone, s.OrigNet, s.OrigNode, s.DestZone, s.DestNet, s.DestNode}) {
    if (part == 0) return false;
  }
  return true;
}

bool MailToSet(const Configuration& config) {
  return !config.Settings.FidoMailTo.empty();
}

// A point of 0 is a valid address, so only zone, net and node must be set.
bool GateSet(const FidoAddress& gate) {
  return gate.zone != 0 && gate.net != 0 && gate.node != 0;
}

// Compares the whole text. Trimming leaves the mode alone, so a mode of one blank matches nothing
// here.
bool ModeIsOneOf(const Configuration& config, std::initializer_list<std::string_view> modes) {
  for (const std::string_view mode : modes) {
    if (config.Settings.UucpGateMode == mode) return true;
  }
  return false;
}

bool ModeKnown(const Configuration& config) {
  return ModeIsOneOf(config, {"0", "1", "2", "3"});
}

// Only modes "1" and "3" need this gateway. In mode "2" an unset address passes, and so it does in
// an unknown mode, which ModeKnown reports by itself.
bool ElcomGateUsable(const Configuration& config) {
  return !ModeIsOneOf(config, {"1", "3"}) || GateSet(config.Settings.ElcomGate);
}

// The counterpart for modes "2" and "3"; mode "3" therefore needs both gateways set.
bool ReservedGateUsable(const Configuration& config) {
  return !ModeIsOneOf(config, {"2", "3"}) || GateSet(config.Settings.ReservedGate);
}

// The quotes keep an empty value visible: an unset origin reads Origin "".
std::string Quoted(std::string_view label, std::string_view value) {
  return std::string(label) + " \"" + std::string(value) + "\"";
}

// Zone 2, net 280, node 100 and point 5 give "2:280/100.5"; a point of 0 is written out too.
std::string Address(Word zone, Word net, Word node, Word point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

std::string Address(const FidoAddress& a) {
  return Address(a.zone, a.net, a.node, a.point);
}

std::string TableFilesSetting(const Configuration&) {
  std::string text;
  for (const std::string_view name : kTableFiles)
    text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

std::string DirsSetting(const Configuration& config) {
  return Quoted(".PKT GetDIR", config.Settings.PktGetDir) + ", " +
         Quoted(".PKT PutDIR", config.Settings.PktPutDir) + ", " +
         Quoted("MAIL.IN-DIR", config.Settings.MailInDir) + ", " +
         Quoted("FBB-ExportfileDIR", config.Settings.ExportDir);
}

std::string CallAndRouteSetting(const Configuration& config) {
  return Quoted("PacketCall", config.Settings.BbsCall) + ", " +
         Quoted("H-Route", config.Settings.HRoute);
}

std::string OriginSetting(const Configuration& config) {
  return Quoted("Origin", config.Settings.Origin);
}

std::string AddressesSetting(const Configuration& config) {
  const MainSettings& s = config.Settings;
  return "Orig " + Address(s.OrigZone, s.OrigNet, s.OrigNode, s.OrigPoint) + ", Dest " +
         Address(s.DestZone, s.DestNet, s.DestNode, s.DestPoint);
}

std::string MailToSetting(const Configuration& config) {
  return Quoted("Fidomail to", config.Settings.FidoMailTo);
}

// Also the start of both gateway settings, since the mode decides whether their address matters.
std::string ModeSetting(const Configuration& config) {
  return Quoted("FidoNet<>InterNet Gate", config.Settings.UucpGateMode);
}

std::string ElcomSetting(const Configuration& config) {
  return ModeSetting(config) + ", ElCom " + Address(config.Settings.ElcomGate);
}

std::string ReservedSetting(const Configuration& config) {
  return ModeSetting(config) + ", Resvd " + Address(config.Settings.ReservedGate);
}

// The order of the rows is the order in which failures are shown. The array has static storage, so
// the span from IntegrityChecks stays valid for the whole program.
constexpr IntegrityCheck kChecks[] = {
    {"configuration files", TableFilesSetting, AllFilesExist,
     "GATE_BBS.CFG/GATE_USR.CFG/GATE_ARP.CFG or GATE_ARF not Found!"},
    {"directories", DirsSetting, AllDirsExist, "1 or more DIRs not found or not set !"},
    {"BBS call and H-Route", CallAndRouteSetting, CallAndRouteSet, "BBScall or H-Route not set!"},
    {"origin line", OriginSetting, OriginSet, "Origin-line not set!"},
    {"addresses", AddressesSetting, AddressesSet, "Zone/Net or Node not set!"},
    {"FidoNet @-name", MailToSetting, MailToSet, "@... (Example: @FIDO) not set!"},
    {"Internet gate mode", ModeSetting, ModeKnown,
     "FidoNet<>InterNet Gate setting should be 0,1 or 2 !"},
    {"Elcom Internet gateway", ElcomSetting, ElcomGateUsable,
     "Wrong Elcom FidoNet<>InterNet Gateway Adress!"},
    {"Reserved Internet gateway", ReservedSetting, ReservedGateUsable,
     "Wrong Reserved FidoNet<>InterNet Gateway Adress!"},
};

}  // namespace

std::span<const IntegrityCheck> IntegrityChecks() {
  return kChecks;
}

// Makes every check even after a failure, so that the sysop sees all that is wrong at once. After
// a failure it returns false whatever was edited in the menu; the caller has to load and test
// again.
bool IntegrityTest(const Configuration& config, MenuState& menu, MailInWriter& mail_in) {
  bool ok = true;
  Write(" Performing Integrity-Test...");
  for (const IntegrityCheck& check : IntegrityChecks()) {
    if (check.passes(config)) continue;
    ok = false;
    WriteLn("BAD");
    WriteLn(" FAILED: " + std::string(check.failure) + kBell);
  }
  if (!ok) {
    // Leaves the failures on the screen for a while before the menu opens.
    Delay(kFailurePause);
    // What the sysop edits here is saved or dropped: the next cycle loads
    // the files again.
    Configuration copy = config;
    MainMenu(menu, copy, mail_in);
    return false;
  }
  WriteLn("OK");
  return true;
}
