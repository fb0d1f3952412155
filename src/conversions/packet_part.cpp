#include "conversions/packet_part.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/directory_handle.h"
#include "platform/files.h"

namespace {

// Spelt as the gateway creates it: the run looks for its own file under
// that name only, with no search through the working directory for every
// packet.
constexpr std::string_view kPartFile = "gate_pkt.prt";
// Two numbers and a packet's name are far shorter.
constexpr std::size_t kLargestRecord = 4096;

struct PartRecord {
  std::int64_t size = 0;
  std::int64_t offset = 0;
  std::string name;
};

// "size offset name": the name last, since its bytes are whatever the
// mailer chose.
std::string RecordText(const PartRecord& record) {
  return std::to_string(record.size) + " " + std::to_string(record.offset) + " " + record.name;
}

std::optional<std::int64_t> TakeNumber(std::string_view& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return value;
}

std::optional<PartRecord> ReadPartRecord() {
  if (!DirectoryHandle("").Holds(kPartFile)) return std::nullopt;
  ByteReader file;
  file.Open(kPartFile);
  std::array<std::uint8_t, kLargestRecord> bytes{};
  const std::size_t length = file.Read(bytes);
  file.Close();
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), length);
  const std::optional<std::int64_t> size = TakeNumber(text);
  if (!size) return std::nullopt;
  const std::optional<std::int64_t> offset = TakeNumber(text);
  if (!offset) return std::nullopt;
  return PartRecord{*size, *offset, std::string(text)};
}

}  // namespace

std::int64_t ConvertedPartOf(std::string_view name, std::int64_t size, PartSize match) {
  const std::optional<PartRecord> record = ReadPartRecord();
  if (!record || record->name != name) return 0;
  if (record->size != size && !(match == PartSize::kMayHaveGrown && size > record->size)) return 0;
  if (record->offset < 0 || record->offset > size) return 0;
  return record->offset;
}

void RecordConvertedPart(std::string_view name, std::int64_t size, std::int64_t offset) {
  ReplaceFileAtomically(kPartFile, RecordText({size, offset, std::string(name)}));
}

void ForgetConvertedPart(std::string_view name) {
  const std::optional<PartRecord> record = ReadPartRecord();
  if (record && record->name == name) DeleteFile(kPartFile);
}
