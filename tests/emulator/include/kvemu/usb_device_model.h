// The plug-in point of the target emulator on the USB side: one device on an
// emulated bus. The stand-in libusb hands every call on an open device to its
// model; results follow libusb 0.1 (bytes moved, or a negative errno).
// A model never waits: a read with nothing to deliver times out at once.
#pragma once

#include <cstdint>
#include <string>

namespace kvemu {

struct UsbDeviceDescriptorValues {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t release = 0;  // bcdDevice
  std::uint16_t usb_version = 0x0200;
  std::uint8_t device_class = 0xFF;
  std::uint8_t device_subclass = 0;
  std::uint8_t device_protocol = 0;
  std::uint8_t max_packet_size0 = 64;
  std::uint8_t manufacturer_string = 0;
  std::uint8_t product_string = 0;
  std::uint8_t serial_string = 0;
  std::uint8_t configuration_count = 1;
};

class UsbDeviceModel {
 public:
  virtual ~UsbDeviceModel() = default;

  virtual UsbDeviceDescriptorValues descriptor() const = 0;
  // The text of string descriptor `index`; empty when there is none.
  virtual std::string string_descriptor(std::uint8_t index) const;

  virtual void opened() {}
  virtual void closed() {}
  virtual int claim_interface(int interface_number);
  virtual int release_interface(int interface_number);
  virtual int set_configuration(int configuration);
  virtual int set_alternate_interface(int alternate);
  virtual int clear_halt(unsigned endpoint);
  virtual int reset_endpoint(unsigned endpoint);
  virtual int reset();

  virtual int bulk_write(std::uint8_t endpoint, const std::uint8_t* data, int size, int timeout_ms) = 0;
  virtual int bulk_read(std::uint8_t endpoint, std::uint8_t* data, int size, int timeout_ms) = 0;
  virtual int interrupt_write(std::uint8_t endpoint, const std::uint8_t* data, int size, int timeout_ms);
  virtual int interrupt_read(std::uint8_t endpoint, std::uint8_t* data, int size, int timeout_ms);
  virtual int control_transfer(int request_type, int request, int value, int index, std::uint8_t* data,
                               int size, int timeout_ms);
};

}  // namespace kvemu
