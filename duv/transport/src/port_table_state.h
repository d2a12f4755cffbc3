// The port table's process-wide state, shared by its source files.
#pragma once

#include <array>

#include "kv/transport/port_table.h"

namespace kv::transport::port_detail {

struct PortTableState {
  std::array<portinformationtype, kPortCount + 1> table{};
  std::array<bool, kPortCount + 1> virtual_port{};
  std::array<std::int32_t, 20> parallel_bases{};  // ports and cards 1..19
  std::array<TParadrvEthernetDevice, kHalberdNetworkMax + 1> halberd{};
  std::array<TParadrvEthernetDevice, kQuiverNetworkMax + 1> quiver{};
  std::int32_t halberd_count = 0;
  std::int32_t quiver_count = 0;
  std::int32_t usb_probe_count = 0;
  std::int32_t halberd_usb_count = 0;
  std::int32_t quiver_usb_count = 0;
  std::int32_t lumet_usb_count = 0;
  bool valid = false;
  // The rebuild left the network discovery to the first reader of a network port.
  bool network_pending = false;
};

PortTableState& state();
void mark_present(std::int32_t first, std::int32_t count);
void zero_counts();

}  // namespace kv::transport::port_detail
