// Opening a USB programmer by its entry in the enumerated-device table.
#include <exception>
#include <string>

#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "sap_state.h"

namespace kv::sap {

using sap_detail::state;

namespace {

// Values other than 1 and 2, including 0 and negative ones, select the programmer kind and are not
// refused.
UsbSapKind kind_of(std::int32_t kind) {
  switch (kind) {
    case 1:
      return UsbSapKind::trace_probe;
    case 2:
      return UsbSapKind::onboard_interface;
    default:
      return UsbSapKind::programmer;
  }
}

}  // namespace

// `index` is 1-based. The previous line is closed before the index is checked, so a refused index
// still leaves the caller without it.
std::int32_t open_usb_sap(std::int32_t index, std::int32_t kind) {
  try {
    close_sap_port();
    // An index outside the table names no device: never open another one instead.
    if (index < 1 || index > kUsbTableEntries) {
      debug_log("USB programmer index " + std::to_string(index) + " refused: outside 1 to " +
                std::to_string(kUsbTableEntries));
      return kSapUsbNotOpened;
    }
    SapUsbAccess* usb = state().usb;
    // The access object can be replaced through set_sap_usb_access, even with null, which here
    // means that USB is not available.
    if (usb == nullptr) return kSapUsbNotOpened;
    const ShortStr50 serial = usb->device_serial(kind_of(kind), index);
    // The empty test comes first, so open_by_serial is not asked to open a device without a serial
    // number. State is changed after a successful open, so a refusal does not mark the port open.
    if (serial.empty() || !usb->open_by_serial(serial)) return kSapUsbNotOpened;
    state().port_open = true;
    state().comms = CommsType::Comms_USBMode;
    return kSapDone;
  } catch (const std::exception& e) {
    state().comms = CommsType::Comms_nomode;
    write_status_line(std::string("USB Opening Exception - ") + e.what());
    return kSapOpenException;
  }
}

// Leaves the open line alone. A missing access object and an exception both give 0, the same as no
// devices.
std::int32_t usb_sap_device_count(std::int32_t kind) {
  try {
    SapUsbAccess* usb = state().usb;
    return usb == nullptr ? 0 : usb->device_count(kind_of(kind));
  } catch (const std::exception& e) {
    write_status_line(std::string("USB Exception - ") + e.what());
    return 0;
  }
}

}  // namespace kv::sap
