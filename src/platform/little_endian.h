// 16-bit words in byte buffers, low byte first: the order of the DOS
// machine's records and of FidoNet packets, whatever the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline std::uint16_t GetWord(std::span<const std::uint8_t> buffer, std::size_t offset) {
  return static_cast<std::uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

inline void PutWord(std::span<std::uint8_t> buffer, std::size_t offset, std::uint16_t value) {
  buffer[offset] = static_cast<std::uint8_t>(value & 0xFF);
  buffer[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
