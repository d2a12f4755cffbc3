// Puts the stand-in libusb into a folder under the name the product looks
// for ("libusb-0.1.so.4") and holds it loaded, so that the product's own
// load of that file gets the same copy and the devices plugged in here.
//
//   kv::testing::TempDir support;
//   kvemu::LibusbStandin usb(support.path());
//   auto probe = std::make_shared<kvemu::FramedUsbDevice>(config);
//   usb.registry().plug(1, probe);
//   ... the product loads libusb from the support folder and finds the probe
#pragma once

#include <string>

#include "kvemu/usb_bus_registry.h"

namespace kvemu {

enum class LibusbStandinKind {
  complete,
  without_usb_reset,  // lacks one of the 24 entries
};

class LibusbStandin {
 public:
  explicit LibusbStandin(const std::string& folder, LibusbStandinKind kind = LibusbStandinKind::complete);
  // Unplugs every device, then unloads.
  ~LibusbStandin();
  LibusbStandin(const LibusbStandin&) = delete;
  LibusbStandin& operator=(const LibusbStandin&) = delete;

  UsbBusRegistry& registry() { return *registry_; }
  // Where the copy was placed.
  const std::string& path() const { return path_; }

  // The stand-in as built.
  static std::string built_file(LibusbStandinKind kind);
  // Copies the built stand-in to `folder` as "libusb-0.1.so.4" without loading it.
  static std::string place(const std::string& folder, LibusbStandinKind kind = LibusbStandinKind::complete);

 private:
  std::string path_;
  void* handle_ = nullptr;
  UsbBusRegistry* registry_ = nullptr;
};

}  // namespace kvemu
