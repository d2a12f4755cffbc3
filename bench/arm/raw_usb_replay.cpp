/*
 * Replays recorded USB transfers into an emulated probe through C entry points looked up in a
 * loaded library. The constructor plugs the device in and loads the library, open finds and claims
 * the device, play repeats a range of transfers, and check compares what the reads brought. play
 * and check share replies_, so check must get the same recording and range as the play before it,
 * and that play must have succeeded.
 */
#include "raw_usb_replay.h"

#include <algorithm>

#include "kv/dyn_lib.h"
#include "kv/usb/libusb01_abi.h"

namespace kvbench {

// Complete only in this file, so the destructor has to be defined here too: the unique_ptr needs
// the whole type to delete it.
struct RawUsbReplay::Entries : kv::DynTable {
  kv::DynEntry<usb_init_fn> init{*this, "usb_init"};
  kv::DynEntry<usb_find_busses_fn> find_busses{*this, "usb_find_busses", -1};
  kv::DynEntry<usb_find_devices_fn> find_devices{*this, "usb_find_devices", -1};
  kv::DynEntry<usb_get_busses_fn> get_busses{*this, "usb_get_busses", nullptr};
  kv::DynEntry<usb_open_fn> open{*this, "usb_open", nullptr};
  kv::DynEntry<usb_close_fn> close{*this, "usb_close", -1};
  kv::DynEntry<usb_handle_int_fn> claim_interface{*this, "usb_claim_interface", -1};
  kv::DynEntry<usb_transfer_fn> bulk_write{*this, "usb_bulk_write", -1};
  kv::DynEntry<usb_transfer_fn> bulk_read{*this, "usb_bulk_read", -1};
};

RawUsbReplay::RawUsbReplay(const std::string& folder, std::shared_ptr<kvemu::FramedUsbDevice> device)
    : standin_(folder), device_(std::move(device)), entries_(std::make_unique<Entries>()) {
  standin_.registry().plug(1, device_);
  // The copy the standin holds loaded: the same registry.
  library_.open(standin_.path());
}

RawUsbReplay::~RawUsbReplay() {
  // Closing goes through the table, so it must come before unbind, and both before library_ is
  // destroyed.
  if (handle_ != nullptr) entries_->close(handle_);
  entries_->unbind();
}

std::string RawUsbReplay::open() {
  if (!library_.is_open()) return "the stand-in libusb did not load: " + library_.last_error();
  Entries& e = *entries_;
  if (!e.bind(library_).complete()) return "the stand-in libusb lacks an entry";
  // libusb 0.1 wants this order: the two find calls build the list that get_busses returns.
  e.init();
  e.find_busses();
  e.find_devices();
  // Takes the first device of a bus, and goes on to the next bus if it has none or the open fails.
  for (usb_bus* bus = e.get_busses(); bus != nullptr && handle_ == nullptr; bus = bus->next)
    if (bus->devices != nullptr) handle_ = e.open(bus->devices);
  if (handle_ == nullptr) return "the replica probe was not found";
  if (e.claim_interface(handle_, 0) != 0) return "the replica probe refused its interface";
  return "";
}

std::string RawUsbReplay::play(const std::vector<kvemu::FramedUsbDevice::Transfer>& recorded,
                               std::size_t first, std::size_t end) {
  Entries& e = *entries_;
  // Clearing keeps the capacity, so a later play of the same size does not allocate within the
  // measured time.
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
      // Each read gets room for all it asks for, even if it brings less. The pointer is formed
      // after the resize, which may move the buffer.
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
    // Steps by the length asked for, as play laid the replies out: a read that asked for 64 and
    // brought 10 is compared over 10 bytes, and the next starts at 64.
    at += static_cast<std::size_t>(std::max(t.requested, 0));
  }
  return "";
}

}  // namespace kvbench
