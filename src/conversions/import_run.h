// The import run: the FidoNet-to-packet direction. Called by the run cycle
// after the export run; converts every inbound packet addressed to the
// gateway into MAIL.IN messages and deletes it.
#pragma once

#include <string>

#include "config/config_store.h"
#include "mail/bid_counter.h"
#include "mail/mail_in.h"
#include "mail/packet_reader.h"
#include "mail/run_counters.h"
#include "mail/run_report.h"
#include "platform/directory_handle.h"

// What the import run does with an inbound packet (its name in the inbound
// `inbound`, .PKT GetDIR), judged from its header alone: converts it, or
// leaves it where it is for its owner, another node or the sysop. `packet`
// is left open after the header when it is converted, and holds the
// header's address whenever it was read.
enum class InboundPacket { kConverted, kCannotBeRead, kNotAddressedToMe, kCannotBeDeleted };
InboundPacket JudgeInboundPacket(const Configuration& config, const DirectoryHandle& inbound,
                                 const std::string& name, PacketReader& packet);

// The MAIL.IN handed over before still lies in FBB's import directory.
bool UnimportedMailInWaits(const Configuration& config);
// False when FBB has not yet imported the MAIL.IN handed over before: then
// nothing is converted, and this run's MAIL.IN may not be handed over. The
// counters start at 0 either way.
bool ImportRun(const Configuration& config, MailInWriter& mail_in, BidCounter& bids,
               ImportCounters& counters, RunReport& report);
