/*
 * Moves the configuration between its four files of fixed-size records and the Configuration value
 * in memory. One list of fields per record type serves both directions: the same MapFields decodes
 * when given a reader and encodes when given a writer, so the two cannot drift apart. Loading
 * starts from a configuration passed in and overwrites the parts whose files can be opened; saving
 * builds a complete file image in memory and replaces the file with it. Trimming is a separate
 * step that loading does not perform.
 */
#include "config/config_store.h"

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/config_layout.h"
#include "config/shared_helpers.h"
#include "platform/files.h"

namespace {

using namespace config_layout;

using Bytes = std::vector<std::uint8_t>;
using Record = std::span<std::uint8_t>;
using ConstRecord = std::span<const std::uint8_t>;

constexpr std::string_view kSettingsFile = "GATE_BBS.CFG";
constexpr std::string_view kUsersFile = "GATE_USR.CFG";
constexpr std::string_view kFtoPFile = "GATE_ARP.CFG";
constexpr std::string_view kPtoFFile = "GATE_ARF.CFG";

// Each record's fields and offsets are listed once, in its MapFields: a
// FieldReader run through them decodes a record, a FieldWriter encodes it.
class FieldReader {
 public:
  // Holds a view, not a copy: the byte buffer must outlive the reader. The offset type picks the
  // decoding, a plain number for a word and a TextField for a length-prefixed text.
  explicit FieldReader(ConstRecord record) : record_(record) {}
  void operator()(std::size_t offset, Word& value) const { value = GetWord(record_, offset); }
  void operator()(TextField field, std::string& text) const { text = GetText(record_, field); }

 private:
  ConstRecord record_;
};

class FieldWriter {
 public:
  explicit FieldWriter(Record record) : record_(record) {}
  // Same two signatures as the reader, with the values taken as input. That match is what lets one
  // MapFields accept either, so a new kind of field needs an overload in both classes.
  void operator()(std::size_t offset, Word value) const { PutWord(record_, offset, value); }
  void operator()(TextField field, const std::string& text) const { PutText(record_, field, text); }

 private:
  Record record_;
};

// T is the record type, const when it is being encoded.
template <typename T, typename Fields>
concept RecordOf = std::same_as<std::remove_const_t<T>, Fields>;

// The Internet gateways are stored zone first.
template <RecordOf<FidoAddress> T, typename Field>
void MapAddress(std::size_t offset, T& address, const Field& field) {
  // Four words in a row, 8 bytes in all: the gate at 343 has its zone at 343, net at 345, node at
  // 347 and point at 349, and the next gate begins at 351.
  field(offset, address.zone);
  field(offset + 2, address.net);
  field(offset + 4, address.node);
  field(offset + 6, address.point);
}

// A field left out here would be neither loaded nor saved, and its bytes would be written as
// zeros. The order of the calls is free, since each one carries its own offset.
template <RecordOf<MainSettings> T, typename Field>
void MapFields(T& s, const Field& field) {
  field(kOrigNode, s.OrigNode);
  field(kOrigNet, s.OrigNet);
  field(kOrigZone, s.OrigZone);
  field(kOrigPoint, s.OrigPoint);
  field(kDestNode, s.DestNode);
  field(kDestNet, s.DestNet);
  field(kDestZone, s.DestZone);
  field(kDestPoint, s.DestPoint);
  field(kBbsCall, s.BbsCall);
  field(kHRoute, s.HRoute);
  field(kBbsLocation, s.BbsLocation);
  field(kPktGetDir, s.PktGetDir);
  field(kPktPutDir, s.PktPutDir);
  field(kMailInDir, s.MailInDir);
  field(kExportDir, s.ExportDir);
  field(kOrigin, s.Origin);
  field(kUucpGateMode, s.UucpGateMode);
  MapAddress(kElcomGate, s.ElcomGate, field);
  MapAddress(kReservedGate, s.ReservedGate, field);
  field(kFidoMailTo, s.FidoMailTo);
}

template <RecordOf<UserRecord> T, typename Field>
void MapFields(T& u, const Field& field) {
  field(kUserCall, u.UserCall);
  field(kUserRealname, u.UserRealname);
  field(kHomeBBS, u.HomeBBS);
  field(kPersonalMail, u.PersonalMail);
  field(kPhoneNumber, u.PhoneNumber);
  field(kAddress, u.Address);
}

template <RecordOf<FtoPArea> T, typename Field>
void MapFields(T& a, const Field& field) {
  field(kEchoTag, a.EchoTag);
}

template <RecordOf<PtoFArea> T, typename Field>
void MapFields(T& a, const Field& field) {
  field(kAreaName, a.AreaName);
  field(kToWords, a.ToWords);
  field(kAtWords, a.AtWords);
}

// A file that cannot be opened for reading and writing is skipped and the
// table keeps what it holds; a file shorter than its records stops the
// program (error 100) before any entry is replaced. Bytes beyond the 50th
// record are not read.
template <typename T>
void LoadTable(std::string_view name, std::size_t record_size, Table<T, kTableEntries>& table) {
  if (!FileExists(name)) return;
  const Bytes bytes = ReadRecords(name, record_size * kRecordsPerTable);
  const ConstRecord all(bytes);
  for (int k = 1; k <= kTableEntries; ++k) {
    // Table entries count from 1, file records from 0: user 3 is decoded from byte 2 * 123 = 246
    // up to 368.
    MapFields(table[k], FieldReader(all.subspan((k - 1) * record_size, record_size)));
  }
}

// Writes all 50 records whatever their content; an entry with empty texts becomes a record of
// zeros. The new image holds exactly these records, so anything that followed them in the old file
// is gone.
template <typename T>
void SaveTable(std::string_view name, std::size_t record_size,
               const Table<T, kTableEntries>& table) {
  Bytes bytes(record_size * kRecordsPerTable, 0);
  const Record all(bytes);
  for (int k = 1; k <= kTableEntries; ++k) {
    MapFields(table[k], FieldWriter(all.subspan((k - 1) * record_size, record_size)));
  }
  ReplaceFileAtomically(name, bytes);
}

void LoadSettings(MainSettings& settings) {
  if (!FileExists(kSettingsFile)) return;
  const Bytes bytes = ReadRecords(kSettingsFile, kMainSettingsSize);
  MapFields(settings, FieldReader(bytes));
}

// Cuts everything after the last character in 33..122, so trailing spaces go while spaces inside
// the text stay.
void Trim(std::string& field) {
  field = TrimTail(field);
}

}  // namespace

// PtoFAreaCount is in none of the files, so it comes back as the caller passed it in.
Configuration LoadConfiguration(Configuration kept) {
  Configuration config = std::move(kept);
  LoadSettings(config.Settings);
  LoadTable(kUsersFile, kUserRecordSize, config.Users);
  LoadTable(kFtoPFile, kFtoPAreaSize, config.FtoPAreas);
  LoadTable(kPtoFFile, kPtoFAreaSize, config.PtoFAreas);
  return config;
}

void SaveMainSettings(const Configuration& config) {
  Bytes bytes(kMainSettingsSize, 0);
  MapFields(config.Settings, FieldWriter(bytes));
  ReplaceFileAtomically(kSettingsFile, bytes);
}

void SaveUsers(const Configuration& config) {
  SaveTable(kUsersFile, kUserRecordSize, config.Users);
}

// Each of the two files is replaced on its own, the F>P list first.
void SaveAreaLists(const Configuration& config) {
  SaveTable(kFtoPFile, kFtoPAreaSize, config.FtoPAreas);
  SaveTable(kPtoFFile, kPtoFAreaSize, config.PtoFAreas);
}

// UucpGateMode stays as it is: a blank there must fail the integrity test.
Configuration TrimConfiguration(Configuration config) {
  MainSettings& s = config.Settings;
  // Pointers, so that the trimming reaches the fields of config itself and not copies of them.
  for (std::string* field : {&s.BbsCall, &s.HRoute, &s.BbsLocation, &s.PktGetDir, &s.PktPutDir,
                             &s.MailInDir, &s.ExportDir, &s.Origin, &s.FidoMailTo}) {
    Trim(*field);
  }
  for (UserRecord& user : config.Users) {
    Trim(user.UserCall);
    Trim(user.UserRealname);
    Trim(user.HomeBBS);
    Trim(user.PersonalMail);
    Trim(user.PhoneNumber);
    Trim(user.Address);
  }
  for (FtoPArea& area : config.FtoPAreas) Trim(area.EchoTag);
  for (PtoFArea& area : config.PtoFAreas) {
    Trim(area.AreaName);
    Trim(area.ToWords);
    Trim(area.AtWords);
  }
  return config;
}
