// The library's one state record: the resolved-entry table and the
// initialisation state. The forwarding exports read it from assembly, so it
// has C linkage and a fixed layout (checked where they are built).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/winapi/module_api.h"

namespace kv::usbmanager {

inline constexpr std::size_t kRequiredEntryCount = 26;
inline constexpr std::size_t kOptionalEntryCount = 8;
inline constexpr std::size_t kWduInitSlot = 6;
// WDU_Init's answer when no kit library could be loaded.
inline constexpr std::uint32_t kNoLibraryStatus = 0x1234BEEF;

struct UsbmgrState {
  void* required[kRequiredEntryCount];  // in resolution order
  void* driver_name;                    // WD_DriverName, optional
  void* optional[kOptionalEntryCount];
  std::uintptr_t module;
  std::uint32_t last_status;  // of the last WDU_Init tried
  bool loaded;                // the library loaded and every required entry resolved
  bool initialised;
  bool failed;
  std::uint8_t chosen_entry;
};

// The record as the library loads: nothing resolved, no WDU_Init tried yet.
inline constexpr UsbmgrState kLoadTimeState = [] {
  UsbmgrState s{};
  s.module = winapi::kNoModule;
  s.last_status = kNoLibraryStatus;
  s.chosen_entry = 1;
  return s;
}();

}  // namespace kv::usbmanager

extern "C" kv::usbmanager::UsbmgrState usbmgr_state;
