// The cable library's byte link to its hardware. A probe command is built
// with send_probe_byte, closed by one send-last routine, which performs the
// exchange, and its reply is taken with receive_probe_byte or RECV16:
//
//   send_probe_byte(7);
//   send_last_probe_byte_short(2);
//   RECV16();                      // the reply word is in last_received_value()
//   HS_GOOD();                     // TRUE, or CommandException
//
// HS_ERROR is the link's state: 0 once an exchange failed. From then on every
// routine here does nothing (receive_probe_byte answers 0) until a port is
// opened or the probe contacted again, so a failed sequence runs to its end
// without touching the hardware and HS_GOOD ends the command.
//
// The hardware behind the link is current_hardware_type(): the parallel rev. B
// cable byte by byte over its port registers (revb_cable.h), a USB probe with
// one framed transfer per packet, or a stand-alone programmer with one
// programmer exchange per packet. Any other kind makes every routine a no-op.
#pragma once

#include <cstdint>

#include "kv/short_str.h"
#include "kv/transport/port_table.h"

namespace kv::unitwin {

using transport::KVhardware_type;

inline constexpr std::uint16_t kHandshakeFull = 0xFFFF;
inline constexpr std::uint8_t kProbeAcknowledge = 0xEE;
inline constexpr std::uint8_t kNormalPacketCode = 21;
inline constexpr std::uint8_t kFirmwareInfoPacketCode = 26;
inline constexpr std::uint32_t kLongTimeoutMs = 5000;
inline constexpr std::uint32_t kShortTimeoutMs = 1250;
// Payload room behind the USB frame header, and of the 1-based programmer buffer.
inline constexpr std::uint32_t kUsbPayloadCapacity = 32768 - 4;
inline constexpr std::uint32_t kProgrammerPacketCapacity = 8192 - 1;

// Link state. HS_ERROR is 0 at load, until a port is opened; setting it to 0
// also drops a packet that was being built, so its bytes never precede the
// next command.
std::uint16_t HS_ERROR();
void set_HS_ERROR(std::uint16_t value);
std::uint16_t handshake_reload();
void set_handshake_reload(std::uint16_t value);
std::uint32_t last_received_value();
void set_last_received_value(std::uint32_t value);
KVhardware_type current_hardware_type();
void set_current_hardware_type(KVhardware_type kind);
// When off, HS_GOOD answers TRUE without looking at the link.
bool handshake_check_enabled();
void set_handshake_check_enabled(bool enabled);
// The code byte of every programmer exchange (kNormalPacketCode unless an
// expect routine runs).
std::uint8_t packet_code();

// Packet positions (a fresh probe contact empties both packets).
std::uint16_t usb_payload_count();
std::uint16_t programmer_transmit_index();
std::uint16_t programmer_reply_index();
std::int32_t programmer_reply_length();
void reset_link_packets();

void send_probe_byte(std::uint8_t b);
void send_last_probe_byte_timeout(std::uint8_t b, std::uint32_t timeout_ms);
// 1250 ms; 5000 ms on a programmer reached over Ethernet.
void send_last_probe_byte_short(std::uint8_t b);
void send_last_probe_byte(std::uint8_t b);
// The exchange carries `code` as its packet code; the previous code is put back.
void send_last_probe_byte_expect(std::uint8_t b, std::uint8_t code);
void send_last_probe_byte_expect_timeout(std::uint8_t b, std::uint8_t code, std::uint32_t timeout_ms);
void send_last_probe_byte_expect_long(std::uint8_t b, std::uint8_t code);

std::uint8_t receive_probe_byte();
// One reply word, high byte first, into last_received_value().
void RECV16();
std::uint16_t probe_bytes_available();

// TRUE while the link is good; otherwise logs, closes five levels of the
// routine-depth trace and raises CommandException (no recovery here).
bool HS_GOOD();
// "(HC=$FFxx/HE=$FFxx)": the high bytes of handshake_reload and HS_ERROR.
ShortStr255 format_handshake_state();
// Largest data block of one transfer.
std::int32_t max_block_size();

}  // namespace kv::unitwin
