// The background-debug build of the USB device classification: the kinds
// follow the selected probe profile.
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/usb_probe_kinds.h"
#include "kv/usb/usb_enumeration.h"

namespace kv::usb {

UsbClassification classify_usb_device(std::string_view description) {
  return unitwin::classify_usb_identity(description, unitwin::probe_profile(), unitwin::xkp_marker());
}

}  // namespace kv::usb
