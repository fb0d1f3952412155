// Byte layout of a FidoNet type-2 (2+) packet: the 58-byte packet header and
// the fixed part of a packed message. Reader and writer share these offsets
// and go through the platform's little-endian helpers, never through overlays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"

namespace packet_layout {

// Packet header.
constexpr std::size_t kHeaderSize = 58;
constexpr std::size_t kOrigNode = 0;
constexpr std::size_t kDestNode = 2;
constexpr std::size_t kYear = 4;
constexpr std::size_t kMonth = 6;  // 0 = January
constexpr std::size_t kDay = 8;
constexpr std::size_t kHour = 10;
constexpr std::size_t kMinute = 12;
constexpr std::size_t kSecond = 14;
constexpr std::size_t kBaud = 16;
constexpr std::size_t kPacketType = 18;
constexpr std::size_t kOrigNet = 20;
constexpr std::size_t kDestNet = 22;
constexpr std::size_t kProductLow = 24;
constexpr std::size_t kRevisionMajor = 25;
constexpr std::size_t kPassword = 26;  // 8 bytes
constexpr std::size_t kQOrigZone = 34;
constexpr std::size_t kQDestZone = 36;
constexpr std::size_t kAuxNet = 38;
constexpr std::size_t kCapValid = 40;
constexpr std::size_t kProductHigh = 42;
constexpr std::size_t kRevisionMinor = 43;
constexpr std::size_t kCapWord = 44;
constexpr std::size_t kOrigZone = 46;
constexpr std::size_t kDestZone = 48;
constexpr std::size_t kOrigPoint = 50;
constexpr std::size_t kDestPoint = 52;
constexpr std::size_t kProductData = 54;  // 4 bytes

constexpr std::uint16_t kBaudValue = 1200;
constexpr std::uint16_t kPacketTypeValue = 2;
// CapValid is CapWord with its bytes swapped (FSC-0039).
constexpr std::uint16_t kCapValidValue = 0x0100;
constexpr std::uint16_t kCapWordValue = 0x0001;

// Packed message: the fixed fields before the date.
constexpr std::size_t kMessageFixedSize = 14;
constexpr std::size_t kMsgType = 0;
constexpr std::size_t kMsgOrigNode = 2;
constexpr std::size_t kMsgDestNode = 4;
constexpr std::size_t kMsgOrigNet = 6;
constexpr std::size_t kMsgDestNet = 8;
constexpr std::size_t kMsgAttribute = 10;
constexpr std::size_t kMsgCost = 12;
constexpr std::uint16_t kMessageTypeValue = 2;
// The reader skips the fields after the type word.
constexpr std::size_t kMessageSkipAfterType = kMessageFixedSize - 2;

// The date field: 19 characters and a zero byte.
constexpr std::size_t kDateFieldSize = 20;

// FTS-0001 sizes of the header texts with their zero byte; the writer keeps
// one byte for the zero.
constexpr std::size_t kToFieldSize = 36;
constexpr std::size_t kFromFieldSize = 36;
constexpr std::size_t kSubjectFieldSize = 72;
// The reader's limits.
constexpr std::size_t kReadToMax = 36;
constexpr std::size_t kReadFromMax = 36;
constexpr std::size_t kReadSubjectMax = 79;

constexpr std::size_t kEndOfPacketZeros = 2;

}  // namespace packet_layout
