// Inbound packet bytes made field by field from the FidoNet type-2 layout, for
// the import tests. Deliberately independent of the gateway's packet code, so
// a fault there cannot hide in both the fixture and the reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace import_bytes {

struct Node {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

inline std::string Word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The 58-byte header. Only the destination fields decide where it goes.
inline std::string Header(Node orig, Node dest) {
  std::string h;
  h += Word(orig.node);             // 0 origNode
  h += Word(dest.node);             // 2 destNode
  h += Word(1996);                  // 4 year
  h += Word(2);                     // 6 month - 1
  h += Word(5);                     // 8 day
  h += Word(12);                    // 10 hour
  h += Word(34);                    // 12 minute
  h += Word(56);                    // 14 second
  h += Word(1200);                  // 16 baud
  h += Word(2);                     // 18 packet type
  h += Word(orig.net);              // 20 origNet
  h += Word(dest.net);              // 22 destNet
  h += std::string(1, '\0');        // 24 product code low
  h += std::string(1, '\0');        // 25 revision major
  h += std::string(8, '\0');        // 26 password
  h += Word(orig.zone);             // 34 QOrgZone
  h += Word(dest.zone);             // 36 QDstZone
  h += Word(0);                     // 38 AuxNet
  h += std::string("\x00\x01", 2);  // 40 CapValid
  h += std::string(2, '\0');        // 42 product code high, revision minor
  h += std::string("\x01\x00", 2);  // 44 CapWord
  h += Word(orig.zone);             // 46 origZone
  h += Word(dest.zone);             // 48 destZone
  h += Word(orig.point);            // 50 origPoint
  h += Word(dest.point);            // 52 destPoint
  h += std::string(4, '\0');        // 54 product data
  return h;
}

// A packed message; `text` is the raw text without its closing zero byte.
inline std::string Message(std::string_view to, std::string_view from, std::string_view subject,
                           std::string_view text, std::string_view date = "05 Mar 96  12:34:56") {
  std::string m("\x02\x00", 2);  // 0 message type
  m += Word(1) + Word(100);      // 2 origNode, 4 destNode
  m += Word(500) + Word(280);    // 6 origNet, 8 destNet
  m += Word(0) + Word(0);        // 10 attribute, 12 cost
  std::string date_field(date);  // 14 date, 20 bytes, zero filled
  date_field.resize(20, '\0');
  m += date_field;
  m += std::string(to) + '\0';
  m += std::string(from) + '\0';
  m += std::string(subject) + '\0';
  m += std::string(text) + '\0';
  return m;
}

inline std::string End() {
  return std::string(2, '\0');
}

}  // namespace import_bytes
