/*
 * Reads and writes fields at byte offsets inside a string that holds a record file. The writers
 * change bytes in place and never grow the string, so it must already reach past the field.
 */
#include "support/record_bytes.h"

#include <algorithm>

unsigned WordAt(const std::string& bytes, std::size_t offset) {
  // The casts keep bytes above 0x7F from being sign-extended; the bytes 34 12 (hex) give 0x1234.
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::string TextAt(const std::string& bytes, std::size_t offset) {
  return bytes.substr(offset + 1, static_cast<unsigned char>(bytes[offset]));
}

void PutWord(std::string& bytes, std::size_t offset, unsigned value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutText(std::string& bytes, std::size_t offset, std::string_view text) {
  // The single length byte limits a text to 255 characters. Bytes behind a shorter text keep their
  // old content.
  bytes[offset] = static_cast<char>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + offset + 1);
}

std::string Padded(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}
