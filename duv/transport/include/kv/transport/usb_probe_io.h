// The USB debug probes (ports 21..39) across their three drivers: FTDI
// devices first, then the USB device list's probes, then the probe-firmware
// library's devices. One probe is open at a time; the byte protocol builds
// a command behind a 4-byte header in the transfer buffer and reads the
// reply back through the receive buffer.
#pragma once

#include <array>
#include <cstdint>

#include "kv/short_str.h"

namespace kv::transport {

enum class usbtethra_type_type : std::uint8_t {
  UsbTethra_FTDI = 0,
  Usbtethra_WD = 1,
  Usbtethra_PIRREL = 2,
  Usbtethra_none = 3
};
enum class usbtethra_subtype_type : std::uint8_t {
  subtype_standard = 0,
  subtype_universal = 1,
  subtype_universal_fx = 2,
  subtype_qrv = 3,
};

inline constexpr std::size_t kUsbTethraBufferSize = 32768;
inline constexpr std::size_t kUsbProbeHeaderSize = 4;
inline constexpr std::uint32_t kUsbProbeWriteTimeoutMs = 5000;
using USBTethra_Buffer_Type = std::array<std::uint8_t, kUsbTethraBufferSize>;
using USBTethra_Buffer_Ptr_Type = USBTethra_Buffer_Type*;

USBTethra_Buffer_Type& usb_transfer_buffer();
USBTethra_Buffer_Type& usb_receive_buffer();
std::uint32_t usb_reply_count();
std::uint32_t usb_reply_position();
bool usb_reply_expected();
void set_usb_reply_expected(bool expected);

usbtethra_type_type usb_probe_driver();
usbtethra_subtype_type usb_probe_subtype();
bool usb_probe_is_mini();

bool open_usb_probe(std::int32_t n);
void close_usb_probe();
void purge_usb_probe();
// FTDI: the bytes written; the other drivers: 1 on success, 0 on failure.
std::int32_t usb_probe_transfer(std::uint32_t length, std::uint32_t timeout_ms);
void usb_probe_read(std::uint32_t n);
std::uint32_t usb_probe_bytes_available();
std::int32_t usb_probe_last_error();

// Lists the probe-firmware library's devices again.
void enumerate_usb_probe_library();
// The driver counts behind the numbering (FTDI, device list, library).
std::int32_t usb_probe_ftdi_count();
std::int32_t usb_probe_list_count();
std::int32_t usb_probe_library_count();

ShortStr255 get_usb_probe_info(std::int32_t n, std::int32_t kind);
ShortStr255 get_usb_probe_serial(std::int32_t n);
ShortStr255 get_usb_probe_description(std::int32_t n);

}  // namespace kv::transport
