#include "raw_usb_replay.h"

#include <dlfcn.h>

#include <algorithm>

#include "kv/usb/libusb_records.h"

namespace kvbench {

using kv::usb::LibusbBus;
using kv::usb::LibusbDevice;

struct RawUsbReplay::Entries {
  void (*init)() = nullptr;
  int (*find_busses)() = nullptr;
  int (*find_devices)() = nullptr;
  LibusbBus* (*get_busses)() = nullptr;
  void* (*open)(LibusbDevice*) = nullptr;
  int (*close)(void*) = nullptr;
  int (*claim_interface)(void*, int) = nullptr;
  int (*bulk_write)(void*, int, char*, int, int) = nullptr;
  int (*bulk_read)(void*, int, char*, int, int) = nullptr;
};

namespace {

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace

RawUsbReplay::RawUsbReplay(const std::string& folder, std::shared_ptr<kvemu::FramedUsbDevice> device)
    : standin_(folder), device_(std::move(device)), entries_(std::make_unique<Entries>()) {
  standin_.registry().plug(1, device_);
  // The copy the standin holds loaded: the same registry.
  library_ = ::dlopen(standin_.path().c_str(), RTLD_NOW | RTLD_LOCAL);
}

RawUsbReplay::~RawUsbReplay() {
  if (handle_ != nullptr) entries_->close(handle_);
  if (library_ != nullptr) ::dlclose(library_);
}

std::string RawUsbReplay::open() {
  if (library_ == nullptr) return "the stand-in libusb did not load";
  Entries& e = *entries_;
  if (!bind(library_, "usb_init", e.init) || !bind(library_, "usb_find_busses", e.find_busses) ||
      !bind(library_, "usb_find_devices", e.find_devices) ||
      !bind(library_, "usb_get_busses", e.get_busses) || !bind(library_, "usb_open", e.open) ||
      !bind(library_, "usb_close", e.close) || !bind(library_, "usb_claim_interface", e.claim_interface) ||
      !bind(library_, "usb_bulk_write", e.bulk_write) || !bind(library_, "usb_bulk_read", e.bulk_read))
    return "the stand-in libusb lacks an entry";
  e.init();
  e.find_busses();
  e.find_devices();
  for (LibusbBus* bus = e.get_busses(); bus != nullptr && handle_ == nullptr; bus = bus->next)
    if (bus->devices != nullptr) handle_ = e.open(bus->devices);
  if (handle_ == nullptr) return "the replica probe was not found";
  if (e.claim_interface(handle_, 0) != 0) return "the replica probe refused its interface";
  return "";
}

std::string RawUsbReplay::play(const std::vector<kvemu::FramedUsbDevice::Transfer>& recorded,
                               std::size_t first, std::size_t end) {
  Entries& e = *entries_;
  replies_.clear();
  for (std::size_t i = first; i < end; ++i) {
    const kvemu::FramedUsbDevice::Transfer& t = recorded[i];
    int result = 0;
    if (t.endpoint == kvemu::kRequestEndpoint) {
      // The stand-in only reads what it is given.
      char* bytes = const_cast<char*>(reinterpret_cast<const char*>(t.bytes.data()));
      result = e.bulk_write(handle_, t.endpoint, bytes, t.requested, 1000);
    } else {
      const std::size_t at = replies_.size();
      replies_.resize(at + static_cast<std::size_t>(std::max(t.requested, 0)));
      result =
          e.bulk_read(handle_, t.endpoint, reinterpret_cast<char*>(replies_.data() + at), t.requested, 1000);
    }
    if (result != t.result) return "transfer " + std::to_string(i) + " went otherwise";
  }
  return "";
}

std::string RawUsbReplay::check(const std::vector<kvemu::FramedUsbDevice::Transfer>& recorded,
                                std::size_t first, std::size_t end) const {
  std::size_t at = 0;
  for (std::size_t i = first; i < end; ++i) {
    const kvemu::FramedUsbDevice::Transfer& t = recorded[i];
    if (t.endpoint == kvemu::kRequestEndpoint) continue;
    if (!std::equal(t.bytes.begin(), t.bytes.end(), replies_.begin() + static_cast<std::ptrdiff_t>(at)))
      return "transfer " + std::to_string(i) + ": the reply differs";
    at += static_cast<std::size_t>(std::max(t.requested, 0));
  }
  return "";
}

}  // namespace kvbench
