// The USB layer of the programmer protocol over the libusb device list and
// the enumerated device tables.
#include <span>

#include "kv/sap/sap_usb_access.h"
#include "kv/usb/usb_enumeration.h"
#include "kv/usb/wdusb_decl.h"

namespace kv::sap {
namespace {

// A kind outside the three named values also ends at the programmer table, since the switch has no
// default that rejects it.
const usb::UsbDeviceTableSet& table_of(UsbSapKind kind) {
  const usb::UsbDeviceTables& tables = usb::usb_device_tables();
  switch (kind) {
    case UsbSapKind::trace_probe:
      return tables.quiver;
    case UsbSapKind::onboard_interface:
      return tables.lumet;
    case UsbSapKind::programmer:
      break;
  }
  return tables.halberd;
}

// Has no data members: the tables and the open connection belong to the USB layer, so each call
// sees their current state.
class LibusbSapAccess final : public SapUsbAccess {
 public:
  std::int32_t device_count(UsbSapKind kind) override { return table_of(kind).count; }

  ShortStr50 device_serial(UsbSapKind kind, std::int32_t index) override {
    const usb::UsbDeviceTableSet& table = table_of(kind);
    // The index is used directly, so entry 0 is not reachable. The count and the array size are
    // both checked, so a count larger than the array cannot lead past its end.
    if (index < 1 || index > table.count || index >= static_cast<std::int32_t>(table.serials.size()))
      return {};
    return table.serials[static_cast<std::size_t>(index)];
  }

  // The option passed along asks for existing connections to be closed, as the interface promises
  // for opening.
  bool open_by_serial(std::string_view serial) override {
    return usb::open_usb_device_by_serial(usb::kvOpenUsbDeviceOpenOption::kvCloseExistingUsbConnections,
                                          serial);
  }

  void close_devices() override { usb::close_usb_devices(); }

  bool write(const std::uint8_t* bytes, std::size_t length) override { return usb::usb_write(bytes, length); }

  bool read(std::uint8_t* buffer, std::size_t capacity, std::size_t& received,
            std::uint32_t timeout_ms) override {
    return usb::usb_read(std::span(buffer, capacity), received, timeout_ms);
  }
};

}  // namespace

// The object is created on the first call, and the reference stays valid until static objects are
// destroyed at exit.
SapUsbAccess& libusb_sap_access() {
  static LibusbSapAccess access;
  return access;
}

}  // namespace kv::sap
