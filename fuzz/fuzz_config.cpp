// Configuration decoding on hostile files. The input makes the four files:
//   byte 0       which files exist (bit 0 GATE_BBS.CFG, 1 GATE_USR.CFG,
//                2 GATE_ARP.CFG, 3 GATE_ARF.CFG)
//   byte 1       which of them get a length other than their own
//   2 bytes each for those, in file order: the length's offset, -299..299
//   the rest     the files' bytes in file order, zeros once it runs out
// A load either stops with error 100 (a file shorter than its records) or
// gives texts within their capacities; saving writes files of exactly their
// sizes, and reading them back gives the same tables and, saved again, the
// same bytes. Trimming only cuts each text to its last character in
// 33..122, and the trimmed tables survive a save too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.h"
#include "fuzz_support.h"
#include "platform/dos_names.h"

namespace fs = std::filesystem;

namespace {

struct ConfigFile {
  std::string_view name;
  std::size_t size;
};

constexpr std::array<ConfigFile, 4> kFiles{{{"GATE_BBS.CFG", 366},
                                            {"GATE_USR.CFG", 6150},
                                            {"GATE_ARP.CFG", 1050},
                                            {"GATE_ARF.CFG", 6050}}};
constexpr int kLengthOffsetRange = 300;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Bytes(std::size_t count) {
    std::string bytes;
    bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(Byte()));
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Field {
  std::string value;
  std::size_t capacity;  // 0 for a number
  bool trimmed;

  bool operator==(const Field&) const = default;
};

using Fields = std::vector<Field>;

void AddText(Fields& fields, const std::string& text, std::size_t capacity, bool trimmed = true) {
  fields.push_back({text, capacity, trimmed});
}

void AddNumber(Fields& fields, Word number) {
  fields.push_back({std::to_string(number), 0, false});
}

void AddAddress(Fields& fields, const FidoAddress& address) {
  for (Word part : {address.zone, address.net, address.node, address.point}) {
    AddNumber(fields, part);
  }
}

// Every field of the configuration, with its capacity and whether a run
// trims it.
Fields AllFields(const Configuration& config) {
  Fields f;
  const MainSettings& s = config.Settings;
  for (Word number : {s.OrigNode, s.OrigNet, s.OrigZone, s.OrigPoint, s.DestNode, s.DestNet,
                      s.DestZone, s.DestPoint}) {
    AddNumber(f, number);
  }
  AddText(f, s.BbsCall, 6);
  AddText(f, s.HRoute, 20);
  AddText(f, s.BbsLocation, 25);
  AddText(f, s.PktGetDir, 50);
  AddText(f, s.PktPutDir, 50);
  AddText(f, s.MailInDir, 50);
  AddText(f, s.ExportDir, 50);
  AddText(f, s.Origin, 66);
  AddText(f, s.UucpGateMode, 1, false);
  AddAddress(f, s.ElcomGate);
  AddAddress(f, s.ReservedGate);
  AddText(f, s.FidoMailTo, 6);
  for (const UserRecord& u : config.Users) {
    AddText(f, u.UserCall, 12);
    AddText(f, u.UserRealname, 40);
    AddText(f, u.HomeBBS, 12);
    AddText(f, u.PersonalMail, 1);
    AddText(f, u.PhoneNumber, 12);
    AddText(f, u.Address, 40);
  }
  for (const FtoPArea& a : config.FtoPAreas) AddText(f, a.EchoTag, 20);
  for (const PtoFArea& a : config.PtoFAreas) {
    AddText(f, a.AreaName, 12);
    AddText(f, a.ToWords, 53);
    AddText(f, a.AtWords, 53);
  }
  return f;
}

bool Kept(unsigned char c) {
  return c >= 33 && c <= 122;
}

void CheckTrimmed(const Fields& before, const Fields& after) {
  fuzz::Check(before.size() == after.size(), "trim: fields changed in number");
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string& was = before[i].value;
    const std::string& now = after[i].value;
    if (!before[i].trimmed) {
      fuzz::Check(was == now, "trim: a field that is not trimmed changed");
      continue;
    }
    fuzz::Check(was.starts_with(now), "trim: the result is not the start of the text");
    fuzz::Check(now.empty() || Kept(static_cast<unsigned char>(now.back())),
                "trim: the result ends in a character it should cut");
    for (std::size_t c = now.size(); c < was.size(); ++c) {
      fuzz::Check(!Kept(static_cast<unsigned char>(was[c])), "trim: a kept character was cut");
    }
  }
}

void CheckCapacities(const Fields& fields) {
  for (const Field& field : fields) {
    if (field.capacity > 0) {
      fuzz::Check(field.value.size() <= field.capacity, "load: a text beyond its capacity");
    }
  }
}

void Save(const Configuration& config) {
  fuzz::RunExpecting(
      [&] {
        SaveMainSettings(config);
        SaveUsers(config);
        SaveAreaLists(config);
      },
      {0});
}

// The four saved files, each exactly its size.
std::string SavedBytes() {
  std::string all;
  for (const ConfigFile& file : kFiles) {
    const std::string bytes = fuzz::ReadFile(ResolveDosName(file.name));
    fuzz::Check(bytes.size() == file.size, "save: a file of the wrong size");
    all += bytes;
  }
  return all;
}

// Decoding what was saved gives the tables that were saved.
void CheckRoundTrip(const Fields& saved) {
  Configuration reloaded;
  fuzz::RunExpecting([&] { reloaded = LoadConfiguration(); }, {0});
  fuzz::Check(AllFields(reloaded) == saved, "reload: the tables differ from what was saved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope scope;
  Input input(data, size);
  const std::uint8_t present = input.Byte();
  const std::uint8_t other_length = input.Byte();
  std::array<std::size_t, kFiles.size()> lengths{};
  bool short_file = false;
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    lengths[i] = kFiles[i].size;
    if (other_length & (1u << i)) {
      const auto raw = static_cast<std::int16_t>(input.Byte() | (input.Byte() << 8));
      const long length = static_cast<long>(kFiles[i].size) + raw % kLengthOffsetRange;
      lengths[i] = static_cast<std::size_t>(length);
    }
    if (present & (1u << i)) short_file = short_file || lengths[i] < kFiles[i].size;
  }
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    if (present & (1u << i)) fuzz::WriteFile(kFiles[i].name, input.Bytes(lengths[i]));
  }

  Configuration config;
  fuzz::RunExpecting([&] { config = LoadConfiguration(); }, {short_file ? 100 : 0});
  if (short_file) return 0;
  const Fields loaded = AllFields(config);
  CheckCapacities(loaded);

  Save(config);
  const std::string saved = SavedBytes();
  CheckRoundTrip(loaded);
  Save(config);
  fuzz::Check(SavedBytes() == saved, "save: the same tables saved again give other bytes");

  const Configuration trimmed_config = TrimConfiguration(config);
  const Fields trimmed = AllFields(trimmed_config);
  CheckTrimmed(loaded, trimmed);
  Save(trimmed_config);
  SavedBytes();
  CheckRoundTrip(trimmed);
  return 0;
}
