// The emulated USB buses: which device models are plugged in where. The
// stand-in libusb presents them through usb_find_busses / usb_find_devices
// and exports its one registry through kvemu_usb_registry(); tests reach it
// with kvemu::LibusbStandin (kvemu/libusb_standin.h).
//
// Only virtual calls cross from a test into the stand-in, so the registry
// is used through this interface alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kvemu/usb_device_model.h"

namespace kvemu {

class UsbBusRegistry {
 public:
  // Plugs the model into bus `bus` (1..255) at the next free address;
  // returns the device's id (never 0). Seen from the next bus scan on.
  virtual std::uint32_t plug(std::uint8_t bus, std::shared_ptr<UsbDeviceModel> model) = 0;
  // Pulls the device out; open handles on it fail from now on.
  virtual bool unplug(std::uint32_t id) = 0;
  virtual void unplug_all() = 0;
  virtual std::size_t plugged_count() const = 0;
  // Handles opened and not yet closed, over all devices.
  virtual std::size_t open_handle_count() const = 0;
  // Calls made with a handle that was never opened or is closed already.
  virtual std::size_t bad_handle_count() const = 0;

 protected:
  ~UsbBusRegistry() = default;
};

}  // namespace kvemu

extern "C" kvemu::UsbBusRegistry* kvemu_usb_registry();
