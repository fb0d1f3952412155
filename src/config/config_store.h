// The configuration store: the four files of fixed-size records in the
// working directory and the one value that holds them in memory. A run loads
// it once and hands it on as const; an editor changes its own copy and saves
// that.
#pragma once

#include <string>

#include "platform/types.h"

constexpr int kTableEntries = 50;

struct FidoAddress {
  Word zone = 0;
  Word net = 0;
  Word node = 0;
  Word point = 0;
};

// Texts hold CP437 bytes; each field's capacity is its string[n] in the file.
struct MainSettings {
  Word OrigNode = 0, OrigNet = 0, OrigZone = 0, OrigPoint = 0;
  Word DestNode = 0, DestNet = 0, DestZone = 0, DestPoint = 0;
  std::string BbsCall;       // 6
  std::string HRoute;        // 20
  std::string BbsLocation;   // 25
  std::string PktGetDir;     // 50
  std::string PktPutDir;     // 50
  std::string MailInDir;     // 50
  std::string ExportDir;     // 50
  std::string Origin;        // 66
  std::string UucpGateMode;  // 1
  FidoAddress ElcomGate;
  FidoAddress ReservedGate;
  std::string FidoMailTo;  // 6
};

struct UserRecord {
  std::string UserCall;      // 12
  std::string UserRealname;  // 40
  std::string HomeBBS;       // 12
  std::string PersonalMail;  // 1
  std::string PhoneNumber;   // 12
  std::string Address;       // 40
};

struct FtoPArea {
  std::string EchoTag;  // 20
};

struct PtoFArea {
  std::string AreaName;  // 12
  std::string ToWords;   // 53
  std::string AtWords;   // 53
};

struct Configuration {
  MainSettings Settings;
  Table<UserRecord, kTableEntries> Users;
  Table<FtoPArea, kTableEntries> FtoPAreas;
  Table<PtoFArea, kTableEntries> PtoFAreas;
  // The P->F area entries that the classification searches, from the first.
  Word PtoFAreaCount = 0;
};

// The four files read into `kept`: a file that cannot be opened leaves its
// part as `kept` holds it.
[[nodiscard]] Configuration LoadConfiguration(Configuration kept = {});
void SaveMainSettings(const Configuration& config);
void SaveUsers(const Configuration& config);
void SaveAreaLists(const Configuration& config);
// Every text without its trailing junk.
[[nodiscard]] Configuration TrimConfiguration(Configuration config);
