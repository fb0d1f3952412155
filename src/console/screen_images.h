// The four crunched screen images and the renderer that expands them into
// the text buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern const std::span<const std::uint8_t> MainScreen;
extern const std::span<const std::uint8_t> UserScreen;
extern const std::span<const std::uint8_t> AreaScreen;
extern const std::span<const std::uint8_t> SettingsScreen;

// Renders `length` bytes of `image` starting at byte offset `destination` of
// the colour text buffer (0 is the top left cell).
void ExpandScreen(const std::uint8_t* image, std::uint16_t length, std::size_t destination);
void ShowMainScreen();
