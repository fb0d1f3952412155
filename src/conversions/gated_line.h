// A line of packet-radio text going into a FidoNet message, defused as
// FidoNet gateways write gated text: nothing a user typed may pass for a
// kludge, a SEEN-BY line, a tear line or an origin line of the packet.
#pragma once

#include <cstddef>
#include <string>

// The most of a line's start, after its ^A bytes, that the rule looks at
// (" * Origin:").
inline constexpr std::size_t kGatedLineReach = 10;

// Whether a line (after its ^A bytes) that begins with `first` may be one
// the rule alters: every other line passes it unchanged.
bool MayStartGatedMark(char first);

// Drops the ^A bytes at the start of `line` and alters the first character
// that would make the rest a control line. `line` holds the whole line, or
// at least its ^A run and kGatedLineReach characters after it.
void DefuseGatedLine(std::string& line);
