// Byte layouts of the four configuration files: record sizes, field offsets
// and text capacities, named once for the reader and the writer. Words are
// little-endian; a text of capacity n takes n + 1 bytes (length, then n
// bytes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/little_endian.h"

namespace config_layout {

struct TextField {
  std::size_t offset;
  std::size_t capacity;
};

constexpr std::size_t kRecordsPerTable = 50;

// GATE_BBS.CFG: one MainSettings record. The own and destination addresses
// are stored node first; the two Internet gateways zone first.
constexpr std::size_t kMainSettingsSize = 366;
constexpr std::size_t kOrigNode = 0;
constexpr std::size_t kOrigNet = 2;
constexpr std::size_t kOrigZone = 4;
constexpr std::size_t kOrigPoint = 6;
constexpr std::size_t kDestNode = 8;
constexpr std::size_t kDestNet = 10;
constexpr std::size_t kDestZone = 12;
constexpr std::size_t kDestPoint = 14;
constexpr TextField kBbsCall{16, 6};
constexpr TextField kHRoute{23, 20};
constexpr TextField kBbsLocation{44, 25};
constexpr TextField kPktGetDir{70, 50};
constexpr TextField kPktPutDir{121, 50};
constexpr TextField kMailInDir{172, 50};
constexpr TextField kExportDir{223, 50};
constexpr TextField kOrigin{274, 66};
constexpr TextField kUucpGateMode{341, 1};
constexpr std::size_t kElcomGate = 343;     // zone, net, node, point
constexpr std::size_t kReservedGate = 351;  // zone, net, node, point
constexpr TextField kFidoMailTo{359, 6};

// GATE_USR.CFG: 50 UserRecord.
constexpr std::size_t kUserRecordSize = 123;
constexpr TextField kUserCall{0, 12};
constexpr TextField kUserRealname{13, 40};
constexpr TextField kHomeBBS{54, 12};
constexpr TextField kPersonalMail{67, 1};
constexpr TextField kPhoneNumber{69, 12};
constexpr TextField kAddress{82, 40};

// GATE_ARP.CFG: 50 FtoPArea.
constexpr std::size_t kFtoPAreaSize = 21;
constexpr TextField kEchoTag{0, 20};

// GATE_ARF.CFG: 50 PtoFArea.
constexpr std::size_t kPtoFAreaSize = 121;
constexpr TextField kAreaName{0, 12};
constexpr TextField kToWords{13, 53};
constexpr TextField kAtWords{67, 53};

// A stored length above the capacity is read as the capacity.
inline std::string GetText(std::span<const std::uint8_t> record, TextField field) {
  const std::size_t length = std::min<std::size_t>(record[field.offset], field.capacity);
  const auto* first = reinterpret_cast<const char*>(record.data() + field.offset + 1);
  return std::string(first, length);
}

// Writes at most the capacity; the bytes after the text are zero.
inline void PutText(std::span<std::uint8_t> record, TextField field, std::string_view text) {
  const std::size_t length = std::min(text.size(), field.capacity);
  record[field.offset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < field.capacity; ++i) {
    record[field.offset + 1 + i] = i < length ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

}  // namespace config_layout
