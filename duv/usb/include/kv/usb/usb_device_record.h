// One USB device of the maker as the libusb device access and the device list
// know it, and the operations on device lists that both use.
//
// Lists are 1-based with slot 0 left empty. A list takes kMaxUsbDevices
// entries: as many as there are USB probe ports (21..39), so every port index
// can name a listed device.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "kv/short_str.h"
#include "kv/usb/libusb_records.h"

namespace kv::usb {

inline constexpr std::int32_t kMaxUsbDevices = 19;
inline constexpr std::size_t kUsbDeviceArraySize = kMaxUsbDevices + 1;

enum class last_driver_used_type : std::uint8_t { LDU_windriver = 0, LDU_libusb = 1, LDU_none = 2 };

enum class kvOpenUsbDeviceOpenOption : std::uint8_t {
  kvCloseExistingUsbConnections = 0,
  kvKeepExistingUsbConnectionsOpen = 1,
};

struct wdusbDeviceObject {
  ShortStr255 name;         // word 3 of the identification, or the handle digits
  ShortStr255 description;  // the identification text, comma-separated words
  ShortStr255 serial;       // the key of every search
  LibusbDeviceHandle* handle = nullptr;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t release_number = 0;  // bcdDevice
  std::uint32_t interface_number = 0;
  bool kept_open = false;
  last_driver_used_type driver = last_driver_used_type::LDU_none;
  ShortStr255 ip_address;  // stand-alone programmers (product ids 1..8) only
  bool stale_replies_drained = false;
};

using wdusbDeviceObjectPtr = wdusbDeviceObject*;

struct wdusbDeviceObjectArray {
  std::int32_t count = 0;
  std::int32_t current = 0;  // 0: no current device
  std::array<wdusbDeviceObject, kUsbDeviceArraySize> entries{};
};

// 1-based index of the first entry whose serial equals `serial` without
// regard to case; 0 when none.
std::int32_t find_usb_device_by_serial(std::string_view serial, const wdusbDeviceObjectArray& list);
void copy_usb_device_record(wdusbDeviceObject& destination, const wdusbDeviceObject& source);
// Overwrites the entry of the same serial, else stores at count + 1. Returns
// the index used, or 0 (nothing stored) when the list is full.
std::int32_t add_usb_device_to_list(wdusbDeviceObjectArray& list, const wdusbDeviceObject& record);
// Appends the source's entries in order while the destination has room; the
// source's current entry becomes the destination's current one.
void append_usb_device_list(wdusbDeviceObjectArray& destination, const wdusbDeviceObjectArray& source);
// A device that is open but not yet identified: named by its handle.
void init_unknown_device_record(wdusbDeviceObject& record, LibusbDeviceHandle* handle);
// The requests every path asks a new device: who it is, and (programmers,
// product ids 1..8) its network address.
inline constexpr std::array<std::uint8_t, 2> kUsbIdentifyRequest{0x01, 0x0B};
inline constexpr std::array<std::uint8_t, 2> kUsbNetworkAddressRequest{0x01, 0x06};
inline constexpr std::uint32_t kUsbIdentifyTimeoutMs = 200;
constexpr bool usb_reports_network_address(std::uint16_t product_id) {
  return product_id >= 1 && product_id <= 8;
}

// The device's answer to the identification request: its description; word
// 3 names it and is its serial, and a first word other than the maker's name
// is the serial (upper-cased) of a device made for someone else.
void apply_usb_identification(wdusbDeviceObject& record, std::string_view text);
// The answer to the network-address request of a programmer, dotted.
ShortStr255 usb_network_address_text(std::span<const std::uint8_t, 4> bytes);
// Releases 2320..2361 (0x0910..0x0939) frame their requests differently.
bool usb_is_known_release(std::uint16_t value);

}  // namespace kv::usb
