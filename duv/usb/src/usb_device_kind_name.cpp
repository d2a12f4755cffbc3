// Names of the kinds of USB device, apart from the classification, which a
// library may replace with its own object file.
#include "kv/usb/usb_enumeration.h"

namespace kv::usb {

const char* usb_device_kind_name(UsbDeviceKind kind) {
  switch (kind) {
    case UsbDeviceKind::tethra:
      return "Tethra";
    case UsbDeviceKind::halberd:
      return "Halberd";
    case UsbDeviceKind::quiver:
      return "Quiver";
    case UsbDeviceKind::lumet:
      return "Lumet";
    case UsbDeviceKind::unknown:
      break;
  }
  return "unknown";
}

}  // namespace kv::usb
