// Re-enumeration of the maker's USB devices into per-kind tables: debug
// probes (Tethra), stand-alone programmers (Halberd), trace probes (Quiver)
// and on-board interfaces (Lumet), sorted by the model word of each device's
// identification text. The open devices stay open and the current device
// stays current across a re-enumeration.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kv/short_str.h"
#include "kv/usb/usb_device_record.h"

namespace kv::usb {

// One table set: entry k (1..count) of the three arrays is one device.
struct UsbDeviceTableSet {
  std::int32_t count = 0;
  std::array<ShortStr50, kUsbDeviceArraySize> names{};
  std::array<ShortStr255, kUsbDeviceArraySize> descriptions{};
  std::array<ShortStr50, kUsbDeviceArraySize> serials{};
};

struct UsbDeviceTables {
  UsbDeviceTableSet all;  // sorted by name
  UsbDeviceTableSet halberd;
  UsbDeviceTableSet quiver;
  UsbDeviceTableSet tethra;
  UsbDeviceTableSet lumet;
};

// The result of the last enumeration (all counts 0 before the first).
const UsbDeviceTables& usb_device_tables();

void enumerate_usb_probes();
std::int32_t usb_device_count();
std::int32_t halberd_usb_device_count();
std::int32_t quiver_usb_device_count();
std::int32_t tethra_usb_device_count();
std::int32_t lumet_usb_device_count();

enum class UsbDeviceKind : std::uint8_t { tethra, halberd, quiver, lumet, unknown };

struct UsbClassification {
  UsbDeviceKind kind = UsbDeviceKind::unknown;
  // The trace log's line for the device: prefix + index + label + ...; an
  // empty label writes no line.
  const char* prefix = "";
  const char* label = "";
};

// By the model word (word 2) of an identification text; case-sensitive.
UsbClassification classify_usb_device(std::string_view description);
// "Tethra", "Halberd", "Quiver", "Lumet" or "unknown".
const char* usb_device_kind_name(UsbDeviceKind kind);

}  // namespace kv::usb
