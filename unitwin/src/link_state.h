// The link's state, shared by its source files only.
#pragma once

#include <array>
#include <cstdint>

#include "kv/unitwin/cable_link.h"

namespace kv::unitwin::link_detail {

struct LinkState {
  std::uint16_t hs_error = 0;
  std::uint16_t handshake_reload = kHandshakeFull;
  std::uint32_t last_received_value = 0;
  // The cable until a port driver says otherwise, so that a cable opened by
  // its address alone is driven.
  KVhardware_type hardware = KVhardware_type::KVParallelBDMCable;
  bool handshake_check_enabled = true;
  std::uint8_t packet_code = kNormalPacketCode;
  std::uint16_t usb_payload_count = 0;
  // Element 0 is never sent: positions are 1-based.
  std::array<std::uint8_t, kProgrammerPacketCapacity + 1> programmer_packet{};
  std::uint16_t programmer_transmit_index = 1;
  std::uint16_t programmer_reply_index = 1;
  std::int32_t programmer_reply_length = 0;
};

LinkState& link_state();
// The link failed: HS_ERROR 0 and the packet being built dropped.
void fail_link();
void log_link_line(const char* text);

}  // namespace kv::unitwin::link_detail
