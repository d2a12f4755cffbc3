/*
 * Turns the emulator's device registry into the linked bus and device lists that a libusb 0.1
 * caller walks, and keeps the set of open handles. Scripted devices are plugged into the registry
 * first; find_busses then makes a record for each bus number found there. find_devices hangs
 * device records only on buses that already have a record, so the bus scan has to come before it.
 * Handles share ownership of the device's model and are checked against the set before use.
 */
#include "standin_bus.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kvemu/scripted_usb_devices.h"
#include "scripted_models.h"

namespace kvemu::standin {
namespace {

void fill_descriptor(usb_device_descriptor& d, const UsbDeviceDescriptorValues& v) {
  d.bLength = 18;
  d.bDescriptorType = 1;
  d.bcdUSB = v.usb_version;
  d.bDeviceClass = v.device_class;
  d.bDeviceSubClass = v.device_subclass;
  d.bDeviceProtocol = v.device_protocol;
  d.bMaxPacketSize0 = v.max_packet_size0;
  d.idVendor = v.vendor_id;
  d.idProduct = v.product_id;
  d.bcdDevice = v.release;
  d.iManufacturer = v.manufacturer_string;
  d.iProduct = v.product_string;
  d.iSerialNumber = v.serial_string;
  d.bNumConfigurations = v.configuration_count;
}

// dladdr finds the module that contains standin_bus, so the result is the folder of the loaded
// library and not the working directory. A module path without a slash gives ".".
std::string own_folder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&standin_bus), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

StandinBus& standin_bus() {
  static StandinBus bus;
  return bus;
}

// Handles the caller left open are freed here without telling the model or the registry of a
// close.
StandinBus::~StandinBus() {
  for (usb_dev_handle* handle : handles_) delete handle;
}

void StandinBus::load_scripted_devices() {
  if (scripted_loaded_) return;
  // Set before the file is read, so a missing file is not looked for again on later calls.
  scripted_loaded_ = true;
  const std::string folder = own_folder();
  std::ifstream file(folder + "/" + kScriptedUsbDevicesFile);
  if (!file) return;
  std::stringstream text;
  text << file.rdbuf();
  ScriptedUsbDevices scripted = parse_scripted_usb_devices(text.str());
  for (ScriptedUsbDevice& device : scripted.devices) {
    if (device.model.empty()) {
      registry_.plug(device.bus, std::make_shared<FramedUsbDevice>(std::move(device.config)));
      continue;
    }
    // A model that cannot be made does not stop the remaining devices: its error joins the
    // parser's own and all are printed after the loop.
    std::string error;
    if (std::shared_ptr<UsbDeviceModel> model = make_scripted_model(device, folder, error))
      registry_.plug(device.bus, std::move(model));
    else
      scripted.errors.push_back(device.model + ": " + error);
  }
  for (const std::string& error : scripted.errors)
    std::fprintf(stderr, "stand-in libusb: %s: %s\n", kScriptedUsbDevicesFile, error.c_str());
}

BusRecord& StandinBus::bus_record(std::uint8_t number) {
  for (auto& bus : buses_)
    if (bus->number == number) return *bus;
  auto bus = std::make_unique<BusRecord>();
  bus->number = number;
  bus->record.location = number;
  std::snprintf(bus->record.dirname, sizeof bus->record.dirname, "%03u", number);
  buses_.push_back(std::move(bus));
  // Sorting moves the owning pointers, not the records, so usb_bus addresses a caller already
  // holds stay good. The local pointer was moved from, hence the second lookup below, which now
  // finds the record.
  std::sort(buses_.begin(), buses_.end(), [](const auto& a, const auto& b) { return a->number < b->number; });
  relink_busses();
  return bus_record(number);
}

void StandinBus::relink_busses() {
  bus_list_ = nullptr;
  usb_bus* previous = nullptr;
  for (auto& bus : buses_) {
    bus->record.prev = previous;
    bus->record.next = nullptr;
    if (previous != nullptr)
      previous->next = &bus->record;
    else
      bus_list_ = &bus->record;
    previous = &bus->record;
  }
}

int StandinBus::find_busses() {
  // Buses are added but not removed, even when their last device is gone, so the difference counts
  // new buses and cannot be negative.
  const std::size_t before = buses_.size();
  for (const PluggedUsbDevice& device : registry_.plugged()) bus_record(device.bus);
  return static_cast<int>(buses_.size() - before);
}

int StandinBus::find_devices() {
  int changes = 0;
  const std::vector<PluggedUsbDevice> plugged = registry_.plugged();
  for (auto& record : devices_) {
    // Clearing linked makes a removal count once, not at every later scan. One device pulled and
    // another plugged since the last scan return 2.
    if (record->linked && !registry_.is_plugged(record->id)) {
      record->linked = false;
      ++changes;
    }
  }
  for (const PluggedUsbDevice& device : plugged) {
    auto known =
        std::find_if(devices_.begin(), devices_.end(), [&](const auto& r) { return r->id == device.id; });
    if (known != devices_.end()) continue;
    auto record = std::make_unique<DeviceRecord>();
    record->id = device.id;
    record->bus = device.bus;
    record->model = device.model;
    record->linked = true;
    record->record.devnum = device.address;
    std::snprintf(record->record.filename, sizeof record->record.filename, "%03u", device.address);
    fill_descriptor(record->record.descriptor, device.model->descriptor());
    devices_.push_back(std::move(record));
    ++changes;
  }
  // The lists are rebuilt from the plugged snapshot at each scan. A pulled device drops out of its
  // bus's list, while its own record keeps its old links for a caller still standing on it.
  for (auto& bus : buses_) {
    bus->record.devices = nullptr;
    usb_device* previous = nullptr;
    for (const PluggedUsbDevice& device : plugged) {
      if (device.bus != bus->number) continue;
      DeviceRecord* record = nullptr;
      for (auto& r : devices_)
        if (r->id == device.id) record = r.get();
      if (record == nullptr) continue;
      record->record.bus = &bus->record;
      record->record.prev = previous;
      record->record.next = nullptr;
      if (previous != nullptr)
        previous->next = &record->record;
      else
        bus->record.devices = &record->record;
      previous = &record->record;
    }
  }
  return changes;
}

DeviceRecord* StandinBus::record_of(const usb_device* device) {
  // Only addresses are compared, so a pointer that is not one of our records is turned down
  // without being read.
  for (auto& record : devices_)
    if (&record->record == device) return record.get();
  return nullptr;
}

usb_dev_handle* StandinBus::open(usb_device* device) {
  DeviceRecord* record = record_of(device);
  if (record == nullptr || !registry_.is_plugged(record->id)) return nullptr;
  auto* handle = new usb_dev_handle{device, record->id, record->model};
  handles_.insert(handle);
  registry_.note_opened();
  record->model->opened();
  return handle;
}

bool StandinBus::close(usb_dev_handle* handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    registry_.note_bad_handle();
    return false;
  }
  handles_.erase(it);
  // The model is told before the delete, since the handle may hold the last reference to it.
  handle->model->closed();
  registry_.note_closed();
  delete handle;
  return true;
}

UsbDeviceModel* StandinBus::model_of(usb_dev_handle* handle, bool& known) {
  // Null has two meanings, told apart by known: false for a handle that is not open, true for an
  // open one whose device was pulled. usb_reset answers -EBADF and -ENODEV from this.
  known = handles_.contains(handle);
  if (!known) {
    registry_.note_bad_handle();
    return nullptr;
  }
  return registry_.is_plugged(handle->id) ? handle->model.get() : nullptr;
}

}  // namespace kvemu::standin
