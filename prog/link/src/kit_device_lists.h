// The driver start's state: the context handed to the kit, the attach
// delays and the device lists that the kit's thread fills.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kv/transport/wdapi_abi.h"
#include "kv/usb/usb_device_record.h"

namespace kv::prog::kit_detail {

// The kit passes this record back to the handlers untouched.
struct DriverContext {
  std::uint32_t interface_number = 0;
  std::uint32_t alternate_setting = 0;
  std::uint32_t reserved[2] = {};
  std::uint32_t event = 0;
  std::uint32_t last = 0;
};
static_assert(sizeof(DriverContext) == 24);

struct KitDeviceLists {
  std::mutex mutex;
  usb::wdusbDeviceObjectArray enumerated;
  usb::wdusbDeviceObjectArray attached;
  std::vector<std::string> wanted;
};

struct DriverState {
  DriverContext context;
  std::atomic<bool> attach_in_progress{false};
  std::atomic<std::uint32_t> attach_delay_ms{0};
  std::atomic<std::uint32_t> extra_attach_delay_ms{0};
  KitDeviceLists lists;
};

DriverState& driver_state();
void forget_devices(KitDeviceLists& lists);
void set_kit_handle(usb::wdusbDeviceObject& device, WD_HANDLE handle);

}  // namespace kv::prog::kit_detail
