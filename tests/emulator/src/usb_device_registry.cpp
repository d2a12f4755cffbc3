/*
 * Keeps the plugged devices of the emulated USB buses in one list. Plugging gives each an id from
 * a running counter, by which it is later looked up or removed, and the lowest address free on its
 * bus: with 1, 2 and 3 taken, unplugging 2 lets the next device have 2 again, under a new id.
 */
#include "kvemu/usb_device_registry.h"

#include <algorithm>
#include <stdexcept>

namespace kvemu {

namespace {
// A USB address has 7 bits, and 0 belongs to devices not yet addressed, so 1 to 127 remain.
constexpr unsigned kHighestAddress = 127;
}

std::uint8_t UsbDeviceRegistry::free_address(std::uint8_t bus) const {
  for (unsigned address = 1; address <= kHighestAddress; ++address) {
    bool taken = std::any_of(devices_.begin(), devices_.end(),
                             [&](const PluggedUsbDevice& d) { return d.bus == bus && d.address == address; });
    if (!taken) return static_cast<std::uint8_t>(address);
  }
  throw std::runtime_error("emulated USB bus is full");
}

std::uint32_t UsbDeviceRegistry::plug(std::uint8_t bus, std::shared_ptr<UsbDeviceModel> model) {
  if (bus == 0 || !model) throw std::invalid_argument("a device needs a bus from 1 and a model");
  PluggedUsbDevice device{next_id_++, bus, free_address(bus), std::move(model)};
  devices_.push_back(device);
  return device.id;
}

bool UsbDeviceRegistry::unplug(std::uint32_t id) {
  auto it =
      std::find_if(devices_.begin(), devices_.end(), [id](const PluggedUsbDevice& d) { return d.id == id; });
  if (it == devices_.end()) return false;
  devices_.erase(it);
  return true;
}

void UsbDeviceRegistry::unplug_all() { devices_.clear(); }

std::vector<PluggedUsbDevice> UsbDeviceRegistry::plugged() const {
  std::vector<PluggedUsbDevice> sorted = devices_;
  // The sort is stable, so devices of one bus stay in the order they were plugged.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const PluggedUsbDevice& a, const PluggedUsbDevice& b) { return a.bus < b.bus; });
  return sorted;
}

bool UsbDeviceRegistry::is_plugged(std::uint32_t id) const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [id](const PluggedUsbDevice& d) { return d.id == id; });
}

}  // namespace kvemu
