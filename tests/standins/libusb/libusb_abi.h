// The records of the libusb 0.1 C API that the stand-in hands out, laid out
// as the API's users on Linux expect them.
#pragma once

#include <cstdint>

extern "C" {

struct usb_device_descriptor {
  std::uint8_t bLength;
  std::uint8_t bDescriptorType;
  std::uint16_t bcdUSB;
  std::uint8_t bDeviceClass;
  std::uint8_t bDeviceSubClass;
  std::uint8_t bDeviceProtocol;
  std::uint8_t bMaxPacketSize0;
  std::uint16_t idVendor;
  std::uint16_t idProduct;
  std::uint16_t bcdDevice;
  std::uint8_t iManufacturer;
  std::uint8_t iProduct;
  std::uint8_t iSerialNumber;
  std::uint8_t bNumConfigurations;
} __attribute__((packed));

struct usb_bus;

// The configuration list is not modelled: config stays null.
struct usb_device {
  usb_device* next;
  usb_device* prev;
  char filename[4097];
  usb_bus* bus;
  usb_device_descriptor descriptor;
  void* config;
  void* dev;
  std::uint8_t devnum;
  unsigned char num_children;
  usb_device** children;
};

struct usb_bus {
  usb_bus* next;
  usb_bus* prev;
  char dirname[4097];
  usb_device* devices;
  std::uint32_t location;
  usb_device* root_dev;
};

struct usb_dev_handle;

}  // extern "C"

static_assert(sizeof(usb_device_descriptor) == 18);
