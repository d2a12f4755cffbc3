// The stand-in's picture of the buses: bus and device records built from the
// emulator's device registry at each scan, and the open handles.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "kvemu/usb_device_registry.h"
#include "kv/usb/libusb01_abi.h"

// An open device: the record it was opened from and its model.
struct usb_dev_handle {
  usb_device* device;
  std::uint32_t id;
  std::shared_ptr<kvemu::UsbDeviceModel> model;
};

namespace kvemu::standin {

struct DeviceRecord {
  usb_device record{};
  std::uint32_t id = 0;
  std::uint8_t bus = 0;
  std::shared_ptr<UsbDeviceModel> model;
  bool linked = false;
};

struct BusRecord {
  usb_bus record{};
  std::uint8_t number = 0;
};

class StandinBus {
 public:
  StandinBus() = default;
  ~StandinBus();
  StandinBus(const StandinBus&) = delete;
  StandinBus& operator=(const StandinBus&) = delete;

  UsbDeviceRegistry& registry() { return registry_; }

  // Plugs the scripted devices of the stand-in's folder, once.
  void load_scripted_devices();
  int find_busses();
  int find_devices();
  usb_bus* busses() { return bus_list_; }

  usb_dev_handle* open(usb_device* device);
  // False (and counted) for a handle that is not open.
  bool close(usb_dev_handle* handle);
  // The handle's model while its device is plugged in; null otherwise. A
  // handle that is not open is counted and gives null too.
  UsbDeviceModel* model_of(usb_dev_handle* handle, bool& known);

 private:
  BusRecord& bus_record(std::uint8_t number);
  void relink_busses();
  DeviceRecord* record_of(const usb_device* device);

  UsbDeviceRegistry registry_;
  // Records stay allocated while the stand-in is loaded: a caller may still
  // hold a pointer to a device that was pulled out.
  std::vector<std::unique_ptr<BusRecord>> buses_;
  std::vector<std::unique_ptr<DeviceRecord>> devices_;
  std::set<usb_dev_handle*> handles_;
  usb_bus* bus_list_ = nullptr;
  bool scripted_loaded_ = false;
};

StandinBus& standin_bus();

}  // namespace kvemu::standin
