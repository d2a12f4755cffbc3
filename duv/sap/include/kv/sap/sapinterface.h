// The command protocol of the stand-alone programmers over Ethernet (UDP),
// USB or a serial line: one open line, one reply buffer, the reply time-out
// and the network discovery of programmers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/ethernet/ethernet.h"
#include "kv/sap/sap_params.h"
#include "kv/short_str.h"

namespace kv::sap {

enum class CommsType : std::uint8_t {
  Comms_EthernetMode = 0,
  Comms_USBMode = 1,
  Comms_SerialMode = 2,
  Comms_nomode = 3
};

// Results of the open and command routines.
inline constexpr std::int32_t kSapDone = 0;
inline constexpr std::int32_t kSapNoReply = 10;
inline constexpr std::int32_t kSapEthernetOpenFailed = 11;
inline constexpr std::int32_t kSapNotBackAfterReset = 13;
inline constexpr std::int32_t kSapNotIdentified = 16;  // also: the serial port or programmer is not there
inline constexpr std::int32_t kSapUsbNotOpened = 17;
inline constexpr std::int32_t kSapOpenException = 18;

inline constexpr std::uint8_t kSapPacketQuery = 1;
inline constexpr std::uint8_t kSapPacketControl = 2;
inline constexpr std::uint32_t kDefaultSapTimeoutMs = 5000;
inline constexpr std::int32_t kDefaultSerialBaud = 115200;
inline constexpr std::string_view kBroadcastAddress = "255.255.255.255";

// Sends and waits for the reply; true when one landed in the reply buffer.
bool send_sap_command(const CommandStream& command, std::uint8_t packet_type);
// Sends without waiting (the reset, whose reply never comes).
bool transmit_sap_command(const CommandStream& command, std::uint8_t packet_type);

const ethernet::ReplyBuffer& sap_reply();
std::int32_t reply_length();
std::uint8_t reply_first_byte();
// Byte `index` of the reply; 0 past its end.
std::uint8_t reply_byte(std::size_t index);
std::uint16_t reply_word();
std::uint32_t reply_long();
// The reply as text; a reply over 255 bytes is first cut to 255 in place.
ShortStr255 get_reply_string();

void set_sap_timeout(std::uint32_t ms);
std::uint32_t get_sap_timeout();
std::uint32_t save_sap_timeout();
void change_sap_timeout(std::uint32_t ms);
void restore_sap_timeout();

std::int32_t open_ethernet_sap(std::string_view ip);
std::int32_t open_ethernet_sap_at(std::string_view ip, std::uint16_t port);
// Kind 1 trace probe, 2 on-board debug interface, any other programmer.
std::int32_t open_usb_sap(std::int32_t index, std::int32_t kind);
std::int32_t open_serial_sap(std::int32_t port);
std::int32_t open_serial_sap_at(std::int32_t port, std::int32_t baud);
void close_sap_port();
CommsType current_comms_type();
// Chooses the line kind only: nothing opens, and sends fail until a line is open.
void select_comms_type(CommsType comms);
bool sap_port_open();
std::int32_t sap_serial_port_number();

std::int32_t usb_sap_device_count(std::int32_t kind);

// Discovery: the broadcast, then the answers of the next 50 ms, sorted by
// device name. The target of an open Ethernet line is left as it was.
void broadcast_device_discovery();
std::int32_t collect_discovery_responses();
bool ethernet_disabled();
// Where the discovery query goes; kBroadcastAddress unless a tool or test chose another.
void set_discovery_address(std::string_view address);
ShortStr255 discovery_address();

void report_comms_error(std::string_view text);

}  // namespace kv::sap
