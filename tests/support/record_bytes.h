// Words and texts in the bytes of a record file, for tests that build or
// read such files by hand. Callers give literal offsets from the record
// tables, so that a wrong offset in the program cannot hide behind a constant
// it shares with its tests. Words are little-endian; a text is a length byte
// and then its characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

unsigned WordAt(const std::string& bytes, std::size_t offset);
std::string TextAt(const std::string& bytes, std::size_t offset);
void PutWord(std::string& bytes, std::size_t offset, unsigned value);
void PutText(std::string& bytes, std::size_t offset, std::string_view text);
// The text blank-filled (or cut) to `length`, as the editors store it.
std::string Padded(std::string text, std::size_t length);
