// The byte protocol's state, shared by its source files only.
#pragma once

#include <array>
#include <cstdint>

#include "kv/probe/probe_protocol.h"

namespace kv::probe::probe_detail {

struct ProbeProtocolState {
  std::uint16_t hs_error = kHsGood;
  std::uint16_t hs_error_reset_value = kHsGood;
  std::uint32_t last_probe_value = 0;
  std::uint16_t usb_command_count = 0;
  // Index 0 unused: positions are 1-based.
  std::array<std::uint8_t, kNetCommandBufferSize + 1> net_command_buffer{};
  std::uint16_t net_command_count = 1;
  std::uint16_t net_read_position = 1;
  std::int32_t net_reply_length = 0;
  std::uint8_t probe_packet_type = kDefaultProbePacketType;
  std::uint8_t probe_command_offset = kDefaultProbeCommandOffset;
  bool probe_recovery_enabled = true;
  bool probe_update_in_progress = false;
};

ProbeProtocolState& protocol_state();
void reset_probe_command_state();

}  // namespace kv::probe::probe_detail
