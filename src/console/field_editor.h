// The form editor: masked input fields on the text screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

void ClearFields();
// Registers a field of type S (text with a capacity) or W (unsigned 16-bit);
// the remaining types are registered through the same call with their target.
void AddField(int column, int row, std::string& target, std::string_view mask, char type = 'S');
void AddField(int column, int row, Word& target, std::string_view mask, char type = 'W');
void AddField(int column, int row, Integer& target, std::string_view mask, char type = 'I');
void AddField(int column, int row, LongInt& target, std::string_view mask, char type = 'L');
void AddField(int column, int row, Byte& target, std::string_view mask, char type);
void LoadField(int index);
void DrawField(int index);
void WriteDirect(int column, int row, std::string_view text, int foreground, int background);
void PlaceCursor(int index, int position);
void EditFields();
void EditField();
void EditHint();
int FieldCount();
