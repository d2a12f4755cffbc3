// The stand-alone programmer's full command set as this library offers it,
// on the shared transport of kv::sap (framing per line, reply buffer,
// time-outs, encoders, identity check). The commands the shared unit already
// has (identification, versions, device information, status byte, device
// words and memory, firmware blocks, logic update, region CRCs, reset) are
// called there; these are the others.
//
// Routines are named by packet type (q: type 1, c: type 2) and command byte;
// what each command means is the programmer firmware's. A command without an
// answer reads the cleared reply buffer: an empty text, a 0 byte or value.
// One command at a time: they all share the reply buffer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::prog {

// Results beyond the shared unit's (0 done, 10 no answer, 11, 16, 18).
inline constexpr std::int32_t kSapProgrammerBusy = 12;  // the check command answered nonzero
inline constexpr std::int32_t kSapNoLink = 13;
// A text too long for its length byte: nothing was sent.
inline constexpr std::int32_t kSapTextTooLong = 19;
inline constexpr std::uint16_t kSapDefaultEthernetPort = 8738;
inline constexpr std::uint32_t kSapLongCommandTimeoutMs = 60000;

// Lines.
std::int32_t sap_select_ethernet();
std::int32_t sap_select_usb();
ShortStr255 local_bind_address();
std::int32_t open_ethernet_programmer(std::string_view ip, std::uint32_t port);
std::int32_t open_ethernet_programmer_default_port(std::string_view ip);
std::int32_t open_serial_port(std::uint16_t port, std::uint32_t baud);
std::int32_t open_serial_port_115200(std::uint16_t port);
// 13 without a link (nothing sent); 12 when the programmer answers nonzero.
std::int32_t sap_device_check();

// Packet type 1.
std::int32_t sap_q01_set(std::uint32_t value);
std::int32_t sap_q02_set(std::uint32_t value);
std::int32_t sap_q03_set(std::uint32_t value);
std::int32_t sap_q04_set(std::uint32_t value);
void sap_q05_set_pair(std::uint32_t first, std::uint32_t second);
ShortStr255 sap_q06_text();
std::int32_t sap_q08_text(ShortStr255& text);
std::int32_t sap_q09_text(ShortStr255& text);
// The value and 0; -1 and 10 when nothing answered.
std::int32_t sap_q10_value(std::int32_t& value);
std::int32_t sap_q11_value(std::int32_t& value);
std::int32_t sap_q15_set_text(std::string_view text);
ShortStr255 sap_q16_text();
std::int32_t sap_q17_switch_on();
std::int32_t sap_q17_switch_off();
std::int32_t sap_q19_set_text(std::string_view text);
std::int32_t sap_q1a_text(ShortStr255& text);
std::int32_t sap_q1b_set_flag(bool flag);
std::int32_t sap_q1c_status(std::uint8_t& status);
// The text when the programmer answered, else empty.
ShortStr255 sap_q21_text();
// The text and 0, or empty and 10 when nothing answered.
std::int32_t sap_q22_text(ShortStr255& text);
std::int32_t sap_q23_text(ShortStr255& text);
std::int32_t sap_q25_trigger();
std::int32_t sap_q26_trigger();
// The first `length` reply bytes into `buffer`, no more than came or than it holds.
void sap_q28_read(std::uint32_t address, std::uint32_t length, std::span<std::uint8_t> buffer);
std::int32_t sap_q29_set_text(std::string_view text);
// Under a reply time-out of 60 s, the caller's restored after.
std::uint8_t sap_q2a_long_status();
// Reply values in 1024-byte units.
std::uint32_t sap_q2c_size_kib();
std::uint32_t sap_q2d_last_kib();
std::uint8_t sap_q31_byte(std::uint8_t value);
bool sap_q35_set(std::uint32_t value);
bool sap_q38_set(std::uint32_t value);
bool sap_q39_set(std::uint32_t value);
// The 16 device words' reply bytes as hexadecimal text (nothing is kept).
std::string sap_q37_words_hex();

// Packet type 2.
void sap_c12_trigger();
std::uint8_t sap_c13_status();
ShortStr255 sap_c14_text(std::uint8_t value);
std::uint8_t sap_c15_status();
std::uint8_t sap_c16_status();
std::uint8_t sap_c17_status();
std::uint8_t sap_c18_status();
std::uint8_t sap_c19_status();
std::uint8_t sap_c1a_status();
std::uint8_t sap_c1c_byte(std::uint8_t value);
// Sent without waiting: the cleared buffer's first byte.
std::uint8_t sap_c1e_post(std::uint16_t value);
std::uint8_t sap_c23_switch(bool flag, std::uint8_t value);
std::uint8_t sap_c24_switch(bool flag, std::uint8_t value);
std::uint16_t sap_c2a_word(std::uint32_t value);
// 1 when the programmer answered 0xFF first: `byte` is reply byte 1,
// `value` bytes 2..5 and `block` (when given) bytes 6..37. 0 otherwise,
// the outputs untouched.
std::int32_t sap_c2b_lookup(std::uint32_t key, std::uint32_t& value, std::uint8_t& byte,
                            std::array<std::uint8_t, 32>* block = nullptr);
// The characters as they are; the reply without leading and trailing blanks.
ShortStr255 sap_c69_text(std::string_view raw);
std::int32_t sap_c6a_set_text(std::string_view text);
std::int32_t sap_c6b_set(std::uint8_t value);

}  // namespace kv::prog
