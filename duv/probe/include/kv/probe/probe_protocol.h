// The probe byte protocol: a command is collected byte by byte, sent as one
// packet over the open port's transport (USB probe: 4-byte frame header;
// stand-alone programmer: one programmer command), acknowledged by 0xEE, and
// its reply handed out a byte or a big-endian word at a time.
//
// HS_ERROR records whether the last exchange worked. While it is bad every
// send and receive is skipped, so a failed sequence runs to its end without
// touching the probe; HS_GOOD then repairs the connection or ends the command.
#pragma once

#include <cstdint>
#include <span>

#include "kv/short_str.h"
#include "kv/transport/paradrv.h"

namespace kv::probe {

inline constexpr std::uint16_t kHsGood = 0xFFFF;
inline constexpr std::uint16_t kHsBad = 0;
inline constexpr std::uint8_t kProbeAcknowledge = 0xEE;
inline constexpr std::uint32_t kLongProbeTimeoutMs = 5000;
inline constexpr std::uint32_t kShortProbeTimeoutMs = 1250;
inline constexpr std::uint8_t kDefaultProbePacketType = 16;
inline constexpr std::uint8_t kDefaultProbeCommandOffset = 100;
inline constexpr std::size_t kNetCommandBufferSize = 8192;

// 0 no probe protocol (parallel cable or no port), 1 USB probe, 2 programmer.
transport::TransportKind probe_transport_kind();

std::uint16_t HS_ERROR();
void set_HS_ERROR(std::uint16_t value);
bool hs_error_good();
std::uint16_t hs_error_reset_value();
std::uint32_t last_probe_value();
std::uint8_t probe_packet_type();
void set_probe_packet_type(std::uint8_t type);
std::uint8_t probe_command_offset();
bool probe_recovery_enabled();
void set_probe_recovery_enabled(bool enabled);
bool probe_update_in_progress();
void set_probe_update_in_progress(bool running);

// Command bytes collected so far (USB behind the header; programmer from index 1).
std::uint16_t usb_command_count();
std::uint16_t net_command_count();
// Empties both packets and the programmer's reply position (a fresh contact).
void reset_probe_packets();

void send_probe_byte(std::uint8_t b);
void send_last_probe_byte_timeout(std::uint8_t b, std::uint32_t timeout_ms);
void send_last_probe_byte(std::uint8_t b);
void send_last_probe_byte_short(std::uint8_t b);
void send_last_probe_byte_short_typed(std::uint8_t b, std::uint8_t packet_type, std::uint8_t offset);
void send_last_probe_byte_typed_timeout(std::uint8_t b, std::uint8_t packet_type, std::uint8_t offset,
                                        std::uint32_t timeout_ms);
void send_last_probe_byte_typed(std::uint8_t b, std::uint8_t packet_type, std::uint8_t offset);

std::uint8_t receive_probe_byte();
std::uint16_t RECV16();
// Many bytes in one call, as the byte calls would move them: collected as
// send_probe_byte collects them (a command too long for the packet is lost
// whole), and a reply taken as receive_probe_byte takes it. The receive is
// FALSE when the reply came short: HS_ERROR is bad, the missing bytes are 0.
void send_probe_bytes(std::span<const std::uint8_t> bytes);
bool receive_probe_bytes(std::span<std::uint8_t> reply);
std::uint16_t probe_bytes_available();

// TRUE when the last exchanges worked; otherwise recovers and returns FALSE,
// or raises CommandException to end the current command.
bool HS_GOOD();
ShortStr255 hs_error_text();

// The load-time state of this module (and of the emulated cable registers).
void reset_probe_protocol();

}  // namespace kv::probe
