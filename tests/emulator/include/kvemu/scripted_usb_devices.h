// Devices scripted in a small text file, for runs where no test is in the
// process to plug models in (a tool started on its own). The stand-in libusb
// reads kScriptedUsbDevicesFile from its own folder at usb_init and plugs one
// FramedUsbDevice per line:
//
//   # comment
//   bus=1 vid=4B56 pid=0010 release=0100 id=Kelvane,USB-TH-ARM,AB12,REV C
//   bus=2 vid=4B56 pid=0003 ip=192.168.7.9 id=Kelvane,12,P01,...
//   model=usb-probe-m4 firmware=/path/to/image.bin
//
// Numbers are hexadecimal (an "0x" in front is allowed); bus defaults to 1,
// release to 0; "id=" comes last and takes the rest of the line. A "model="
// line names a whole device of the emulator instead (kUsbProbeM4Model: the
// USB probe with a Cortex-M4 behind it) and takes no vid=, pid=, id= or ip=;
// "firmware=" comes last, takes the rest of the line and names a binary image
// loaded at the core's flash base before its first reset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kvemu/framed_usb_device.h"

namespace kvemu {

inline constexpr const char* kScriptedUsbDevicesFile = "kvemu-usb-devices.txt";
inline constexpr const char* kUsbProbeM4Model = "usb-probe-m4";

struct ScriptedUsbDevice {
  std::uint8_t bus = 1;
  FramedDeviceConfig config;  // the device of a line without "model="
  std::string model;          // kUsbProbeM4Model, or empty
  std::string firmware;       // the model's image file; empty: erased flash
};

struct ScriptedUsbDevices {
  std::vector<ScriptedUsbDevice> devices;
  std::vector<std::string> errors;  // "line N: why"; such lines add no device
};

ScriptedUsbDevices parse_scripted_usb_devices(std::string_view text);

}  // namespace kvemu
