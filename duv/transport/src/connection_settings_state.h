// What the load and the save of the connection settings share.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kv/transport/pci_delays.h"

namespace kv::transport {
struct ConnectionSettings;
}

namespace kv::transport::transport_detail {

inline constexpr std::string_view kStartup = "STARTUP";

struct FrequencyKey {
  std::string_view key;
  std::int32_t pci_delay_structure::*member;
};
// In the order of the record's fields, which is the order of load and save.
inline constexpr std::array<FrequencyKey, 7> kFrequencyKeys{{
    {"FREQ_FX", &pci_delay_structure::FX},
    {"FREQ_NORMAL", &pci_delay_structure::NORMAL},
    {"FREQ_KESSUM", &pci_delay_structure::KESSUM},
    {"FREQ_HALBERD", &pci_delay_structure::HALBERD},
    {"FREQ_QUIVER", &pci_delay_structure::QUIVER},
    {"FREQ_SKERRIT", &pci_delay_structure::SKERRIT},
    {"FREQ_LUMET", &pci_delay_structure::LUMET},
}};

// Trace-probe ports are stored in the programmer's ranges: 60 below (USB, kind 5), 80 below (Ethernet, kind
// 6).
inline std::uint16_t stored_port_offset(std::int32_t interface_kind) {
  return interface_kind == 5 ? 60 : interface_kind == 6 ? 80 : 0;
}

// The seven relay and power keys, each with its current value as default.
void load_power_options(ConnectionSettings& s);
void save_power_options(const ConnectionSettings& s);

}  // namespace kv::transport::transport_detail
