// The request paths of the three lines. Each send clears nothing itself: the
// caller clears the reply buffer first.
#pragma once

#include <cstdint>

#include "kv/sap/sap_params.h"

namespace kv::sap::sap_detail {

bool send_serial(const CommandStream& command, std::uint8_t packet_type);
bool transmit_serial(const CommandStream& command, std::uint8_t packet_type);
bool send_usb(const CommandStream& command, std::uint8_t packet_type);
bool transmit_usb(const CommandStream& command, std::uint8_t packet_type);
bool send_ethernet(const CommandStream& command, std::uint8_t packet_type);
bool transmit_ethernet(const CommandStream& command, std::uint8_t packet_type);

}  // namespace kv::sap::sap_detail
