// The record of an inbound packet or the taken export file converted in
// parts: a run that runs out of bulletin numbers inside one keeps the file
// and writes down how far its messages are converted, and the next run goes
// on from there. The
// record is GATE_PKT.PRT in the working directory; a packet of another size
// under the same name is a new packet and starts from its beginning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where the next run goes on in the packet `name` of `size` bytes: the
// recorded offset, or 0 when no part of it is converted. The export file a
// run took may still have grown after the record (a writer that opened it
// before): kMayHaveGrown takes a larger file for the same.
enum class PartSize { kSame, kMayHaveGrown };
std::int64_t ConvertedPartOf(std::string_view name, std::int64_t size,
                             PartSize match = PartSize::kSame);
// Records, durably, that the packet's messages before `offset` are in
// MAIL.IN. Called only after MAIL.IN is synced.
void RecordConvertedPart(std::string_view name, std::int64_t size, std::int64_t offset);
// Once the packet is gone, its record goes too.
void ForgetConvertedPart(std::string_view name);
