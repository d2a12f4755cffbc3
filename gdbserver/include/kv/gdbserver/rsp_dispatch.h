// The packet dispatch: the first row whose prefix begins the payload answers
// it. What qSupported announces comes from the rows that are served.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"
#include "kv/gdbserver/rsp_packet.h"

namespace kv::gdbserver {

// The packet size announced, as the hex the client reads it in.
inline constexpr std::string_view kPacketSizeText = "480";

using PacketHandler = std::string (*)(ConnectionFlags& flags, std::string_view payload);

struct DispatchRow {
  std::string_view prefix;
  std::string_view alternative;  // a second prefix of the same row, or empty
  bool whole_payload;            // the prefix must be the whole payload
  std::string_view message;      // level 2; empty for none
  PacketHandler handler;         // nullptr: served by a later part of the server (empty reply)
  int announced;                 // position in the qSupported reply, 0 for none
  std::string_view feature;
};

std::span<const DispatchRow> dispatch_rows();
// The row that answers `payload`, nullptr for none.
const DispatchRow* find_dispatch_row(std::string_view payload);
// The reply with the acknowledgement of `flags` and its checksum.
GdbPacket dispatch_packet(ConnectionFlags& flags, std::string_view payload);
// "PacketSize=480" and each served feature the rows announce.
std::string supported_reply();

}  // namespace kv::gdbserver
