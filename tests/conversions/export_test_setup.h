// The gateway the export-direction tests run: node 2:280/2 behind uplink
// 2:280/1, three registered users (one without personal mail) and an unused
// entry, one packet-to-Fido area, both Internet gateways allowed, a virtual
// clock at 5 March 2026 14:07:09 (routing stamp 260305/1307Z); a TestRun
// hands out bulletin numbers from 101 on. The export file lies in EXPORT,
// the packet goes to OUT.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "conversions/export_run.h"
#include "platform/clock.h"
#include "platform/screen/presentation.h"
#include "platform/random.h"
#include "support/global_state.h"
#include "support/test_gateway.h"

namespace export_setup {

inline const DateTime kNow{2026, 3, 5, 14, 7, 9};
inline constexpr char kExportDir[] = "EXPORT";
inline constexpr char kOutbound[] = "OUT";

using ::SetUser;

inline void ConfigureGateway() {
  ResetTestGateway(kNow);
  Settings.OrigZone = 2;
  Settings.OrigNet = 280;
  Settings.OrigNode = 2;
  Settings.DestZone = 2;
  Settings.DestNet = 280;
  Settings.DestNode = 1;
  Settings.BbsCall = "XX0BBS";
  Settings.HRoute = "#NRW.DEU.EU";
  Settings.BbsLocation = "Tarnbridge";
  Settings.Origin = "Tarnbridge Gateway, Testville";
  Settings.ExportDir = kExportDir;
  Settings.PktPutDir = kOutbound;
  Settings.UucpGateMode = "3";
  Settings.ElcomGate = {2, 280, 50, 0};
  Settings.ReservedGate = {2, 280, 60, 0};
  SetUser(1, "XX1XX", "John Miller", "XX0BBS", "1");
  Users[1].PhoneNumber = "0123 456789";
  Users[1].Address = "Main Street 1";
  SetUser(2, "XX3XX", "Anna Berg", "XX9BBS", "1");
  SetUser(3, "XX4XX", "Carl Dahl", "XX0BBS", "0");
  // An unused entry: it must reach nobody and match no empty sender.
  Users[4].PersonalMail = "1";
  PtoFAreas[1] = {"PKT.BUL", "ALL,DX", "EU,WW"};
  PtoFAreaCount = 50;
}

// The letters the run draws: five for the packet name, then eight per
// packed message, from the generator seeded on the virtual clock.
struct Draws {
  std::string name;  // "FBF" + five letters + ".PKT"
  std::vector<std::string> serials;
};

inline Draws DrawnLetters(int messages) {
  Randomize();
  const auto letters = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('a' + Random(25));
    return text;
  };
  Draws draws;
  draws.name = "FBF" + letters(5) + ".PKT";
  for (int i = 0; i < messages; ++i) draws.serials.push_back(letters(8));
  return draws;
}

inline std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Names in a directory as they stand on disk, sorted.
inline std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string WithCrLf(std::string_view lf_text) {
  std::string text;
  for (char c : lf_text) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

}  // namespace export_setup
