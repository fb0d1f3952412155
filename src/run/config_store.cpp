/*
 * Holds the settings, the users and two area lists in global tables and moves them between memory
 * and four files of fixed-size binary records. Each record type has a decoder and an encoder that
 * use the same offsets; LoadTable and SaveTable cut a file into records and run one of them over
 * every entry. Loading leaves memory as it is where a file is skipped, and saving writes whole
 * files from memory, so a save that no load came before writes the defaults.
 */
#include "run/config_store.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "run/config_layout.h"
#include "run/shared_helpers.h"

MainSettings Settings;
Table<UserRecord, kTableEntries> Users;
Table<FtoPArea, kTableEntries> FtoPAreas;
Table<PtoFArea, kTableEntries> PtoFAreas;
Word CurrentUser = 0;

namespace {

using namespace config_layout;

using Bytes = std::vector<std::uint8_t>;
using Record = std::span<std::uint8_t>;
using ConstRecord = std::span<const std::uint8_t>;

constexpr std::string_view kSettingsFile = "GATE_BBS.CFG";
constexpr std::string_view kUsersFile = "GATE_USR.CFG";
constexpr std::string_view kFtoPFile = "GATE_ARP.CFG";
constexpr std::string_view kPtoFFile = "GATE_ARF.CFG";

// An address is four words, eight bytes in all, in the order zone, net, node, point. The braces
// fill the fields by position, so this order, the one in FidoAddress and the one in PutAddress
// must agree.
FidoAddress GetAddress(ConstRecord record, std::size_t offset) {
  return {GetWord(record, offset), GetWord(record, offset + 2), GetWord(record, offset + 4),
          GetWord(record, offset + 6)};
}

void PutAddress(Record record, std::size_t offset, const FidoAddress& address) {
  PutWord(record, offset, address.zone);
  PutWord(record, offset + 2, address.net);
  PutWord(record, offset + 4, address.node);
  PutWord(record, offset + 6, address.point);
}

// Mirrors EncodeSettings field by field. A field added to only one of the two would be lost on a
// save or keep its old value on a load.
void DecodeSettings(ConstRecord r, MainSettings& s) {
  s.OrigNode = GetWord(r, kOrigNode);
  s.OrigNet = GetWord(r, kOrigNet);
  s.OrigZone = GetWord(r, kOrigZone);
  s.OrigPoint = GetWord(r, kOrigPoint);
  s.DestNode = GetWord(r, kDestNode);
  s.DestNet = GetWord(r, kDestNet);
  s.DestZone = GetWord(r, kDestZone);
  s.DestPoint = GetWord(r, kDestPoint);
  s.BbsCall = GetText(r, kBbsCall);
  s.HRoute = GetText(r, kHRoute);
  s.BbsLocation = GetText(r, kBbsLocation);
  s.PktGetDir = GetText(r, kPktGetDir);
  s.PktPutDir = GetText(r, kPktPutDir);
  s.MailInDir = GetText(r, kMailInDir);
  s.ExportDir = GetText(r, kExportDir);
  s.Origin = GetText(r, kOrigin);
  s.UucpGateMode = GetText(r, kUucpGateMode);
  s.ElcomGate = GetAddress(r, kElcomGate);
  s.ReservedGate = GetAddress(r, kReservedGate);
  s.FidoMailTo = GetText(r, kFidoMailTo);
}

void EncodeSettings(const MainSettings& s, Record r) {
  PutWord(r, kOrigNode, s.OrigNode);
  PutWord(r, kOrigNet, s.OrigNet);
  PutWord(r, kOrigZone, s.OrigZone);
  PutWord(r, kOrigPoint, s.OrigPoint);
  PutWord(r, kDestNode, s.DestNode);
  PutWord(r, kDestNet, s.DestNet);
  PutWord(r, kDestZone, s.DestZone);
  PutWord(r, kDestPoint, s.DestPoint);
  PutText(r, kBbsCall, s.BbsCall);
  PutText(r, kHRoute, s.HRoute);
  PutText(r, kBbsLocation, s.BbsLocation);
  PutText(r, kPktGetDir, s.PktGetDir);
  PutText(r, kPktPutDir, s.PktPutDir);
  PutText(r, kMailInDir, s.MailInDir);
  PutText(r, kExportDir, s.ExportDir);
  PutText(r, kOrigin, s.Origin);
  PutText(r, kUucpGateMode, s.UucpGateMode);
  PutAddress(r, kElcomGate, s.ElcomGate);
  PutAddress(r, kReservedGate, s.ReservedGate);
  PutText(r, kFidoMailTo, s.FidoMailTo);
}

// The offsets count from the start of one record, not of the file: the caller passes a span that
// covers just this user.
void DecodeUser(ConstRecord r, UserRecord& u) {
  u.UserCall = GetText(r, kUserCall);
  u.UserRealname = GetText(r, kUserRealname);
  u.HomeBBS = GetText(r, kHomeBBS);
  u.PersonalMail = GetText(r, kPersonalMail);
  u.PhoneNumber = GetText(r, kPhoneNumber);
  u.Address = GetText(r, kAddress);
}

void EncodeUser(const UserRecord& u, Record r) {
  PutText(r, kUserCall, u.UserCall);
  PutText(r, kUserRealname, u.UserRealname);
  PutText(r, kHomeBBS, u.HomeBBS);
  PutText(r, kPersonalMail, u.PersonalMail);
  PutText(r, kPhoneNumber, u.PhoneNumber);
  PutText(r, kAddress, u.Address);
}

void DecodeFtoPArea(ConstRecord r, FtoPArea& a) {
  a.EchoTag = GetText(r, kEchoTag);
}

void EncodeFtoPArea(const FtoPArea& a, Record r) {
  PutText(r, kEchoTag, a.EchoTag);
}

void DecodePtoFArea(ConstRecord r, PtoFArea& a) {
  a.AreaName = GetText(r, kAreaName);
  a.ToWords = GetText(r, kToWords);
  a.AtWords = GetText(r, kAtWords);
}

void EncodePtoFArea(const PtoFArea& a, Record r) {
  PutText(r, kAreaName, a.AreaName);
  PutText(r, kToWords, a.ToWords);
  PutText(r, kAtWords, a.AtWords);
}

// A file that cannot be opened for reading and writing is skipped and the
// table keeps what it holds; a file shorter than its records stops the
// program (error 100) before any entry is replaced. Bytes beyond the 50th
// record are not read.
template <typename T, typename Decode>
bool LoadTable(std::string_view name, std::size_t record_size, Table<T, kTableEntries>& table,
               Decode decode) {
  if (!FileExists(name)) return false;
  const Bytes bytes = ReadRecords(name, record_size * kRecordsPerTable);
  const ConstRecord all(bytes);
  for (int k = 1; k <= kTableEntries; ++k) {
    // Entries count from 1 and records from 0: with 100-byte records, entry 3 would come from
    // bytes 200 to 299. kRecordsPerTable must be no less than kTableEntries, or the last spans
    // would reach past the bytes read.
    decode(all.subspan((k - 1) * record_size, record_size), table[k]);
  }
  return true;
}

template <typename T, typename Encode>
void SaveTable(std::string_view name, std::size_t record_size, const Table<T, kTableEntries>& table,
               Encode encode) {
  // Starts from zeros, so bytes that no encoder sets are written as 0 and nothing is carried over
  // from the existing file. Blank entries are written too, which gives the file the full length
  // that LoadTable asks for.
  Bytes bytes(record_size * kRecordsPerTable, 0);
  const Record all(bytes);
  for (int k = 1; k <= kTableEntries; ++k) {
    encode(table[k], all.subspan((k - 1) * record_size, record_size));
  }
  ReplaceFileAtomically(name, bytes);
}

void LoadSettings() {
  // Without the file, Settings keeps its present values; with it, every field DecodeSettings names
  // is replaced, even by a blank.
  if (!FileExists(kSettingsFile)) return;
  const Bytes bytes = ReadRecords(kSettingsFile, kMainSettingsSize);
  DecodeSettings(bytes, Settings);
}

void Trim(std::string& field) {
  field = TrimTail(field);
}

}  // namespace

void LoadConfiguration() {
  LoadSettings();
  // CurrentUser becomes 1 only when the users file was read, even if its first record is blank; a
  // skipped file leaves the number alone.
  if (LoadTable(kUsersFile, kUserRecordSize, Users, DecodeUser)) CurrentUser = 1;
  LoadTable(kFtoPFile, kFtoPAreaSize, FtoPAreas, DecodeFtoPArea);
  LoadTable(kPtoFFile, kPtoFAreaSize, PtoFAreas, DecodePtoFArea);
}

void SaveMainSettings() {
  Bytes bytes(kMainSettingsSize, 0);
  EncodeSettings(Settings, bytes);
  ReplaceFileAtomically(kSettingsFile, bytes);
}

void SaveUsers() {
  SaveTable(kUsersFile, kUserRecordSize, Users, EncodeUser);
}

void SaveAreaLists() {
  SaveTable(kFtoPFile, kFtoPAreaSize, FtoPAreas, EncodeFtoPArea);
  SaveTable(kPtoFFile, kPtoFAreaSize, PtoFAreas, EncodePtoFArea);
}

// UucpGateMode stays as it is: a blank there must fail the integrity test.
void TrimConfiguration() {
  // Pointers let Trim change the fields themselves. Only memory is trimmed; the files change with
  // the next save. A text field added to a record needs its own entry here.
  for (std::string* field : {&Settings.BbsCall, &Settings.HRoute, &Settings.BbsLocation,
                             &Settings.PktGetDir, &Settings.PktPutDir, &Settings.MailInDir,
                             &Settings.ExportDir, &Settings.Origin, &Settings.FidoMailTo}) {
    Trim(*field);
  }
  for (UserRecord& user : Users) {
    Trim(user.UserCall);
    Trim(user.UserRealname);
    Trim(user.HomeBBS);
    Trim(user.PersonalMail);
    Trim(user.PhoneNumber);
    Trim(user.Address);
  }
  for (FtoPArea& area : FtoPAreas) Trim(area.EchoTag);
  for (PtoFArea& area : PtoFAreas) {
    Trim(area.AreaName);
    Trim(area.ToWords);
    Trim(area.AtWords);
  }
}

// Puts memory back to its state at program start and touches no file; a save after it would write
// these defaults.
void ResetConfiguration() {
  Settings = MainSettings{};
  for (UserRecord& user : Users) user = UserRecord{};
  for (FtoPArea& area : FtoPAreas) area = FtoPArea{};
  for (PtoFArea& area : PtoFAreas) area = PtoFArea{};
  CurrentUser = 0;
}
