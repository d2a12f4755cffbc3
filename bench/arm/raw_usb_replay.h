// The raw link of the benchmark: USB transfers recorded on one emulated
// probe, played again into a fresh one straight through the stand-in libusb's
// C entry points, with no client code between them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kv/dyn_lib.h"
#include "kv/usb/libusb01_abi.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"

namespace kvbench {

class RawUsbReplay {
 public:
  // Loads a copy of the stand-in into `folder` and plugs `device` in.
  RawUsbReplay(const std::string& folder, std::shared_ptr<kvemu::FramedUsbDevice> device);
  ~RawUsbReplay();
  RawUsbReplay(const RawUsbReplay&) = delete;
  RawUsbReplay& operator=(const RawUsbReplay&) = delete;

  // Opens the device through the bus scan; what went wrong, empty when it is open.
  std::string open();
  // Plays transfers [first, end) of `recorded`, keeping what the reads bring.
  // What went otherwise than then, empty when nothing did.
  std::string play(const std::vector<kvemu::FramedUsbDevice::Transfer>& recorded, std::size_t first,
                   std::size_t end);
  // Whether the reads of the last play brought what they brought then; apart
  // from play, so that the comparison stays out of its time.
  std::string check(const std::vector<kvemu::FramedUsbDevice::Transfer>& recorded, std::size_t first,
                    std::size_t end) const;

 private:
  struct Entries;

  kvemu::LibusbStandin standin_;
  std::shared_ptr<kvemu::FramedUsbDevice> device_;
  kv::DynLib library_;
  std::unique_ptr<Entries> entries_;
  usb_dev_handle* handle_ = nullptr;
  // The bytes each read of the last play brought, one after the other.
  std::vector<std::uint8_t> replies_;
};

}  // namespace kvbench
