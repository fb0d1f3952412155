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

// A table index that remembers where it was used, so that a range error
// names the caller's line rather than this header's.
struct TableIndex {
  TableIndex(int index, std::source_location where = std::source_location::current())
      : value(index), where(where) {}
  int value;
  std::source_location where;
};

// A fixed table indexed from 1, like the configuration's tables of 50 entries.
template <typename T, int N>
class Table {
 public:
  static constexpr int kSize = N;

  T& operator[](TableIndex index) { return items_[Checked(index)]; }
  const T& operator[](TableIndex index) const { return items_[Checked(index)]; }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static std::size_t Checked(TableIndex index) {
    if (index.value < 1 || index.value > N) RaiseRangeError(index.where);
    return static_cast<std::size_t>(index.value - 1);
  }

  std::array<T, N> items_{};
};
