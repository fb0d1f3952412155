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

constexpr std::array<std::string_view, 4> kTableFiles = {"GATE_BBS.CFG", "GATE_USR.CFG",
                                                         "GATE_ARP.CFG", "GATE_ARF.CFG"};

bool AllFilesExist() {
  for (const std::string_view name : kTableFiles) {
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

bool CallAndRouteSet() {
  return !Settings.BbsCall.empty() && !Settings.HRoute.empty();
}

bool OriginSet() {
  return !Settings.Origin.empty();
}

bool AddressesSet() {
  for (const Word part : {Settings.OrigZone, Settings.OrigNet, Settings.OrigNode, Settings.DestZone,
                          Settings.DestNet, Settings.DestNode}) {
    if (part == 0) return false;
  }
  return true;
}

bool MailToSet() {
  return !Settings.FidoMailTo.empty();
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

bool ModeKnown() {
  return ModeIsOneOf({"0", "1", "2", "3"});
}

bool ElcomGateUsable() {
  return !ModeIsOneOf({"1", "3"}) || GateSet(Settings.ElcomGate);
}

bool ReservedGateUsable() {
  return !ModeIsOneOf({"2", "3"}) || GateSet(Settings.ReservedGate);
}

std::string Quoted(std::string_view label, std::string_view value) {
  return std::string(label) + " \"" + std::string(value) + "\"";
}

std::string Address(Word zone, Word net, Word node, Word point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

std::string Address(const FidoAddress& a) {
  return Address(a.zone, a.net, a.node, a.point);
}

std::string TableFilesSetting() {
  std::string text;
  for (const std::string_view name : kTableFiles)
    text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

std::string DirsSetting() {
  return Quoted(".PKT GetDIR", Settings.PktGetDir) + ", " +
         Quoted(".PKT PutDIR", Settings.PktPutDir) + ", " +
         Quoted("MAIL.IN-DIR", Settings.MailInDir) + ", " +
         Quoted("FBB-ExportfileDIR", Settings.ExportDir);
}

std::string CallAndRouteSetting() {
  return Quoted("PacketCall", Settings.BbsCall) + ", " + Quoted("H-Route", Settings.HRoute);
}

std::string OriginSetting() {
  return Quoted("Origin", Settings.Origin);
}

std::string AddressesSetting() {
  return "Orig " +
         Address(Settings.OrigZone, Settings.OrigNet, Settings.OrigNode, Settings.OrigPoint) +
         ", Dest " +
         Address(Settings.DestZone, Settings.DestNet, Settings.DestNode, Settings.DestPoint);
}

std::string MailToSetting() {
  return Quoted("Fidomail to", Settings.FidoMailTo);
}

std::string ModeSetting() {
  return Quoted("FidoNet<>InterNet Gate", Settings.UucpGateMode);
}

std::string ElcomSetting() {
  return ModeSetting() + ", ElCom " + Address(Settings.ElcomGate);
}

std::string ReservedSetting() {
  return ModeSetting() + ", Resvd " + Address(Settings.ReservedGate);
}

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

bool IntegrityTest(MailInWriter& mail_in) {
  bool ok = true;
  Write(" Performing Integrity-Test...");
  for (const IntegrityCheck& check : IntegrityChecks()) {
    if (check.passes()) continue;
    ok = false;
    WriteLn("BAD");
    WriteLn(" FAILED: " + std::string(check.failure) + kBell);
  }
  if (!ok) {
    Delay(kFailurePause);
    MainMenu(mail_in);
    return false;
  }
  WriteLn("OK");
  return true;
}
