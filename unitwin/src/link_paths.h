// The link's two packet paths, called by the transport routines once the
// link is good and the hardware kind is theirs.
#pragma once

#include <cstdint>

namespace kv::unitwin::link_detail {

void usb_queue_byte(std::uint8_t b);
void usb_exchange(std::uint32_t timeout_ms);
std::uint8_t usb_receive_byte();
void usb_receive_word();

void programmer_queue_byte(std::uint8_t b);
void programmer_exchange(std::uint32_t timeout_ms);
std::uint8_t programmer_receive_byte();
void programmer_receive_word();
std::uint16_t programmer_unread_bytes();

}  // namespace kv::unitwin::link_detail
