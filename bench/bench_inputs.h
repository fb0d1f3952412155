// Generated inputs for the throughput benchmark: a gateway configuration, an
// FBB export file with a realistic mix of messages, and inbound packets. Each
// generator streams to its file, so generating 100 MB needs no 100 MB of memory.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_store.h"

// The FidoNet nodes of the generated packets: the uplink sends to the gateway.
struct BenchNode {
  unsigned zone, net, node;
};
inline constexpr BenchNode kGatewayNode{2, 280, 100};
inline constexpr BenchNode kUplinkNode{2, 280, 1};

struct GeneratedInput {
  std::int64_t bytes = 0;
  std::int64_t messages = 0;
};

// The gateway's configuration: addresses, directories (relative to the
// working directory, which must hold them), users and areas.
Configuration BenchConfiguration();

// An FBBMAIL of about `target_bytes`: bulletins from unregistered senders with
// routing lines, registered users' netmail and echomail through "FIDO", and a
// few SERVER requests.
GeneratedInput WriteExportFile(const std::string& path, std::int64_t target_bytes);

// One inbound packet of about `target_bytes` addressed to the gateway: echomail
// of listed areas to All and to users, and netmail to users.
GeneratedInput WriteInboundPacket(const std::string& path, std::int64_t target_bytes,
                                  std::uint32_t seed);

// The same mix, each message declaring "CHRS: UTF-8 4" and each line of
// its text beginning with umlauts, a euro, Cyrillic and Polish letters.
GeneratedInput WriteUtf8InboundPacket(const std::string& path, std::int64_t target_bytes,
                                      std::uint32_t seed);

enum class PacketDamage {
  kNone,
  kBytesAfterEnd,  // bytes after the closing zero word
  kCutInText,      // the last message cut in its text, the file's end before the zero
};

// One inbound packet of exactly `messages` messages of the same mix, whole or
// damaged as the import's structure check rejects it.
GeneratedInput WriteCountedPacket(const std::string& path, int messages, std::uint32_t seed,
                                  PacketDamage damage);

// One inbound packet of `messages` echomails of listed areas to All, each
// `message_bytes` long in the packet, its header and kludges included.
GeneratedInput WriteEchomailPacket(const std::string& path, int messages,
                                   std::int64_t message_bytes);
