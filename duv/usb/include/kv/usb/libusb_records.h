// The records of the libusb 0.1 API that the probe stack reads: the bus and
// device lists that usb_get_busses hands out and the device descriptor inside
// each device. They belong to the library; this is our view of their layout
// (the C ABI of the 0.1 API on Linux), checked field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kv/packed.h"

namespace kv::usb {

// The bus and file names are PATH_MAX + 1 characters on Linux.
inline constexpr std::size_t kLibusbPathSize = 4097;

struct KV_PACKED LibusbDeviceDescriptor {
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
};
KV_CHECK_RECORD(LibusbDeviceDescriptor, 18);
KV_CHECK_OFFSET(LibusbDeviceDescriptor, idVendor, 8);
KV_CHECK_OFFSET(LibusbDeviceDescriptor, idProduct, 10);
KV_CHECK_OFFSET(LibusbDeviceDescriptor, bcdDevice, 12);

struct LibusbBus;
struct LibusbConfigDescriptor;

// Natural alignment, as the library lays it out (not packed).
struct LibusbDevice {
  LibusbDevice* next;
  LibusbDevice* prev;
  char filename[kLibusbPathSize];
  LibusbBus* bus;
  LibusbDeviceDescriptor descriptor;
  LibusbConfigDescriptor* config;
  void* dev;
  std::uint8_t devnum;
  std::uint8_t num_children;
  LibusbDevice** children;
};

struct LibusbBus {
  LibusbBus* next;
  LibusbBus* prev;
  char dirname[kLibusbPathSize];
  LibusbDevice* devices;
  std::uint32_t location;
  LibusbDevice* root_dev;
};

static_assert(std::is_standard_layout_v<LibusbDevice> && std::is_standard_layout_v<LibusbBus>);
static_assert(sizeof(void*) != 8 ||
                  (offsetof(LibusbDevice, bus) == 4120 && offsetof(LibusbDevice, descriptor) == 4128 &&
                   offsetof(LibusbDevice, config) == 4152 && offsetof(LibusbDevice, devnum) == 4168 &&
                   offsetof(LibusbDevice, children) == 4176 && sizeof(LibusbDevice) == 4184),
              "LibusbDevice must match the 64-bit layout of the 0.1 API");
static_assert(sizeof(void*) != 8 ||
                  (offsetof(LibusbBus, devices) == 4120 && offsetof(LibusbBus, location) == 4128 &&
                   offsetof(LibusbBus, root_dev) == 4136 && sizeof(LibusbBus) == 4144),
              "LibusbBus must match the 64-bit layout of the 0.1 API");

// An open device; the library's own, never looked into.
struct LibusbDeviceHandle;

}  // namespace kv::usb
