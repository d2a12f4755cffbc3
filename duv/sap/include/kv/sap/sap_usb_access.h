// What the programmer protocol needs of the USB device layer: the
// enumerated programmers of each kind by serial number, opening one (which
// closes the others), one request write and one reply read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/short_str.h"

namespace kv::sap {

enum class UsbSapKind : std::uint8_t { programmer = 0, trace_probe = 1, onboard_interface = 2 };

inline constexpr std::int32_t kUsbTableEntries = 19;

class SapUsbAccess {
 public:
  virtual ~SapUsbAccess() = default;
  virtual std::int32_t device_count(UsbSapKind kind) = 0;
  // Entry `index` (1-based) of the kind's table of the last enumeration.
  virtual ShortStr50 device_serial(UsbSapKind kind, std::int32_t index) = 0;
  virtual bool open_by_serial(std::string_view serial) = 0;
  virtual void close_devices() = 0;
  virtual bool write(const std::uint8_t* bytes, std::size_t length) = 0;
  // At most `capacity` bytes into `buffer`.
  virtual bool read(std::uint8_t* buffer, std::size_t capacity, std::size_t& received,
                    std::uint32_t timeout_ms) = 0;
};

// The USB layer over libusb: the one the protocol uses unless told otherwise.
SapUsbAccess& libusb_sap_access();
// nullptr: no USB programmers.
void set_sap_usb_access(SapUsbAccess* access);
SapUsbAccess* sap_usb_access();

}  // namespace kv::sap
