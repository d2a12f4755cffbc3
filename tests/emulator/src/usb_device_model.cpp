// What a model does not override: the calls a simple bulk device accepts
// without doing anything, and the pipes it does not have.
#include "kvemu/usb_device_model.h"

#include <cerrno>

namespace kvemu {

std::string UsbDeviceModel::string_descriptor(std::uint8_t) const { return {}; }
int UsbDeviceModel::claim_interface(int) { return 0; }
int UsbDeviceModel::release_interface(int) { return 0; }
int UsbDeviceModel::set_configuration(int) { return 0; }
int UsbDeviceModel::set_alternate_interface(int) { return 0; }
int UsbDeviceModel::clear_halt(unsigned) { return 0; }
int UsbDeviceModel::reset_endpoint(unsigned) { return 0; }
int UsbDeviceModel::reset() { return 0; }
int UsbDeviceModel::interrupt_write(std::uint8_t, const std::uint8_t*, int, int) { return -EPIPE; }
int UsbDeviceModel::interrupt_read(std::uint8_t, std::uint8_t*, int, int) { return -EPIPE; }
int UsbDeviceModel::control_transfer(int, int, int, int, std::uint8_t*, int, int) { return -EPIPE; }

}  // namespace kvemu
