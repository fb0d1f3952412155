// Writing FidoNet type-2 (2+) packets: the 58-byte header and packed
// messages (packet_reader.h reads them). Offsets and sizes live in
// packet_layout.h.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"
#include "platform/files.h"
#include "platform/types.h"

void WritePacketHeader(ByteWriter& packet, const MainSettings& settings);
void WriteMessageHeader(ByteWriter& packet, const MainSettings& settings, Word dest_node,
                        Word dest_net, std::string_view to, std::string_view from,
                        std::string_view subject);
// A zero byte would end a packed message's text or field early and turn the
// rest into bytes the tosser takes for the next one: it goes as a blank, in
// the header's texts too.
void WritePacketText(ByteWriter& packet, std::string_view text);
void EndPacket(ByteWriter& packet);
// Eight letters "a".."y" from the packet generator, appended to `text`.
void AppendMsgidSerial(std::string& text);
