// Basic types of the DOS machine: fixed-width numbers and the 1-based fixed
// tables that the gateway's configuration and state are kept in.
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <string>

using Byte = std::uint8_t;
using Word = std::uint16_t;
using Integer = std::int16_t;
using LongInt = std::int32_t;

// Raises run-time error 201 "Range check error" for an index outside 1..size.
[[noreturn]] void RaiseRangeError(std::source_location where);

// A fixed table indexed from 1, like the Parts' tables of 50 entries.
template <typename T, int N>
class Table {
 public:
  static constexpr int kSize = N;

  T& operator[](int index) {
    if (index < 1 || index > N) RaiseRangeError(std::source_location::current());
    return items_[index - 1];
  }
  const T& operator[](int index) const {
    if (index < 1 || index > N) RaiseRangeError(std::source_location::current());
    return items_[index - 1];
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::array<T, N> items_{};
};
