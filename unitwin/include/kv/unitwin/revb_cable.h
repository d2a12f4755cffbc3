// The parallel-port background-debug cable, revision B. Bytes go out and
// words come back with a strobe-and-acknowledge handshake: the library
// toggles bit 0 of the control register (bit 1 low marks a command's last
// byte) and the cable echoes each toggle on status bit 3. A reply byte comes
// as two nibbles on status bits 7..4, turned back into the byte by
// status_decode_table.
//
// Every wait polls status bit 3 and counts HS_ERROR down from
// handshake_reload(): about 16,400 quick polls, then polls 10 us apart, about
// 50 ms in all. A wait whose counter reaches 0 has timed out, and since the
// counter is HS_ERROR the link is then failed.
#pragma once

#include <array>
#include <cstdint>

namespace kv::unitwin {

inline constexpr std::uint8_t kStatusHandshakeBit = 0x08;
inline constexpr std::uint16_t kLowestPortRegister = 65;
inline constexpr std::uint16_t kOpenHandshakeReload = 65535;
inline constexpr std::uint16_t kOpenInnerCount = 32;
inline constexpr std::uint8_t kControlRest = 7;

// The registers of the open port: data at the base, status and control above it.
struct CableRegisters {
  std::uint16_t data = 0;
  std::uint16_t status = 0;
  std::uint16_t control = 0;
  // The port driver reaches the registers for us (a card): shadows stand
  // for the data and control registers.
  bool emulated = false;
};
const CableRegisters& cable_registers();

// 0 below kLowestPortRegister or with hardware other than the cable.
std::uint8_t read_port_register(std::uint16_t address);
void write_port_register(std::uint16_t address, std::uint8_t value);

// Polls of a command byte's waits between two counter steps.
std::uint16_t handshake_inner_count();
void set_handshake_inner_count(std::uint16_t count);
// A 5 us pause after every data write and some control writes.
bool slow_io();
void set_slow_io(bool on);

void SEND8_revB(std::uint8_t b);
// The last byte of a command: waits up to `timeout_ms` for the cable to finish it.
void SEND_CMD_revB(std::uint8_t b, std::uint32_t timeout_ms);
// One word into last_received_value().
void RECV16_RevB();

// Index: status bits 7..4 of the first read, then of the second.
const std::array<std::uint8_t, 256>& status_decode_table();

// Opens a port through the port driver and takes its hardware kind and
// registers. A port the driver refuses leaves the link failed.
bool open_cable_port(std::uint16_t port);
// A parallel cable at a base I/O address, without the port driver. Only the
// base of a parallel port the port table found is accepted.
bool open_cable_port_address(std::uint16_t base);

}  // namespace kv::unitwin
