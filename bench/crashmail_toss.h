// The import's yardstick: crashmail, a FidoNet tosser from Debian, tossing
// the same generated packets into JAM message bases. Its node is the
// gateway's, the uplink a known link without a packet password, areas are
// created as they arrive and dupe checking is off (the generated messages
// share their MSGIDs). The bench's child process for a toss case calls it.
#pragma once

#include <cstdint>
#include <filesystem>

// Writes a crashmail configuration under `root` (which must exist), tosses
// every packet in `inbound` and returns the wall-clock seconds of the
// crashmail process. A toss that fails, leaves a packet behind or stores
// other than `messages` messages (all of them outside BAD) ends the bench
// process with a report, so that a rejected packet cannot pass for speed.
double TimedToss(const std::filesystem::path& root, const std::filesystem::path& inbound,
                 std::int64_t messages);
