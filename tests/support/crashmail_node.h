// A real FidoNet tosser (crashmail, from Debian) as a peer node for the
// interoperability tests: a configuration in a directory of its own for a
// node with given addresses, linked nodes whose new areas are created
// automatically, *.msg message bases, and the tools to toss a directory of
// packets, to read what arrived, and to write packets from messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace crashmail {

struct Address {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  std::string Text() const;  // "zone:net/node.point"
};

// One stored message (*.msg, the FTS-0001 layout) of a message base.
struct StoredMessage {
  int number = 0;
  std::string from, to, subject, date;
  std::uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0;
  std::uint16_t attribute = 0;
  std::string text;  // up to its zero byte, lines ended by CR

  // The text's lines, without kludge (^A), SEEN-BY and AREA lines.
  std::vector<std::string> VisibleLines() const;
  // The value of a kludge line "^A<name>: value" or "^A<name> value".
  std::string Kludge(std::string_view name) const;
};

// A message for crashwrite. Without `area` it is netmail to `to_address`.
struct OutgoingMessage {
  std::string from_name, to_name, subject, area, origin, text;
  Address from_address, to_address;
  Address packet_to;  // the packet's destination (the node that tosses it)
};

bool Installed();

// Runs a program without a shell; its output goes to `output` (both
// streams). Returns the exit status, -1 when it could not run.
int Run(const std::vector<std::string>& args, std::string* output = nullptr);

class Node {
 public:
  // Creates the configuration under `root` for the node `own`, linked to
  // `links` (no packet password, new areas auto-added from them). Netmail
  // is kept in NETMAIL whatever its address, or, with `route_to_links`,
  // netmail for a link (or its points) is packed for that link.
  Node(std::filesystem::path root, Address own, std::vector<Address> links,
       bool route_to_links = false);

  // An echo area known before the first toss, sent on to `exports`.
  void AddArea(std::string_view tag, const std::vector<Address>& exports);

  // Tosses every packet in `directory`. Returns crashmail's exit status.
  int TossDirectory(const std::filesystem::path& directory, bool no_security = false);

  // Writes one packet with crashwrite into `directory`.
  int WritePacket(const OutgoingMessage& message, const std::filesystem::path& directory) const;

  // Packets crashmail has written for its links.
  std::vector<std::filesystem::path> OutboundPackets() const;

  // Area tags of the configuration as crashmail left it (auto-added areas
  // included), without NETMAIL and BAD.
  std::vector<std::string> EchoAreas() const;
  // The messages of an area ("NETMAIL", "BAD" or an echo tag), by number.
  std::vector<StoredMessage> Messages(std::string_view tag) const;

  std::string Log() const;
  // Every toss counted no bad message, set no packet aside as bad (which
  // crashmail does with exit status 0) and put nothing into BAD.
  bool ReportsNothingBad() const;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path prefs() const { return root_ / "crashmail.prefs"; }

 private:
  std::filesystem::path AreaPath(std::string_view tag) const;

  std::filesystem::path root_;
  Address own_;
  std::vector<Address> links_;
  std::vector<std::filesystem::path> tossed_;
};

}  // namespace crashmail
