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
#include "platform/random.h"
#include "platform/screen/presentation.h"
#include "support/test_configuration.h"
#include "support/test_gateway.h"

namespace export_setup {

inline const DateTime kNow{2026, 3, 5, 14, 7, 9};
inline constexpr char kExportDir[] = "EXPORT";
inline constexpr char kOutbound[] = "OUT";

using ::SetUser;

// Also puts the machine back to its start.
inline Configuration ConfigureGateway() {
  ResetTestGateway(kNow);
  Configuration config = TestConfiguration();
  MainSettings& s = config.Settings;
  // A node of its own behind the uplink, so that a packet's two addresses
  // differ in the node alone.
  s.OrigNode = 2;
  // The gateway's own partner call; the users' BBS is XX0BBS, whose
  // messages carry bulletin ids "n_XX0BBS".
  s.BbsCall = "XX0GTW";
  s.HRoute = "#NRW.DEU.EU";
  s.BbsLocation = "Tarnbridge";
  s.Origin = "Tarnbridge Gateway, Testville";
  s.ExportDir = kExportDir;
  s.PktPutDir = kOutbound;
  // Both Internet gateways, so that every e-mail route can be taken.
  s.UucpGateMode = "3";
  s.ElcomGate = {2, 280, 50, 0};
  s.ReservedGate = {2, 280, 60, 0};
  SetUser(config, 1, "XX1XX", "John Miller", "XX0BBS", "1");
  config.Users[1].PhoneNumber = "0123 456789";
  config.Users[1].Address = "Main Street 1";
  SetUser(config, 2, "XX3XX", "Anna Berg", "XX9BBS", "1");
  SetUser(config, 3, "XX4XX", "Carl Dahl", "XX0BBS", "0");
  // An unused entry: it must reach nobody and match no empty sender.
  config.Users[4].PersonalMail = "1";
  config.PtoFAreas[1] = {"PKT.BUL", "ALL,DX", "EU,WW"};
  config.PtoFAreaCount = 50;
  return config;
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
