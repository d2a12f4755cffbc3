// The registry behind UsbBusRegistry, as the stand-in libusb keeps it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kvemu/usb_bus_registry.h"

namespace kvemu {

// Holds the plugged devices in one list and counts handles beside it. The counters move only when
// the caller that opens and closes handles reports it through the note methods.
struct PluggedUsbDevice {
  std::uint32_t id = 0;
  std::uint8_t bus = 0;
  std::uint8_t address = 0;
  // Shared ownership: an entry copied out by plugged() keeps its model alive even once the list
  // drops it.
  std::shared_ptr<UsbDeviceModel> model;
};

class UsbDeviceRegistry final : public UsbBusRegistry {
 public:
  std::uint32_t plug(std::uint8_t bus, std::shared_ptr<UsbDeviceModel> model) override;
  bool unplug(std::uint32_t id) override;
  void unplug_all() override;
  std::size_t plugged_count() const override { return devices_.size(); }
  std::size_t open_handle_count() const override { return open_handles_; }
  std::size_t bad_handle_count() const override { return bad_handles_; }

  // In bus order, then in the order plugged.
  std::vector<PluggedUsbDevice> plugged() const;
  bool is_plugged(std::uint32_t id) const;
  void note_opened() { ++open_handles_; }
  void note_bad_handle() { ++bad_handles_; }
  // A close at zero is ignored, since the unsigned count would wrap to a huge value.
  void note_closed() {
    if (open_handles_ > 0) --open_handles_;
  }

 private:
  std::uint8_t free_address(std::uint8_t bus) const;
  std::vector<PluggedUsbDevice> devices_;
  // Starts at 1 because plug() never returns 0.
  std::uint32_t next_id_ = 1;
  std::size_t open_handles_ = 0;
  std::size_t bad_handles_ = 0;
};

}  // namespace kvemu
