// The libusb 0.1 C API as this stack calls it: the records it hands out and
// the types of its 24 entries, under the API's own names in the global
// namespace. The test stand-in defines its entries against these same
// declarations, so that a call through a bound entry has exactly the
// callee's function type (clang's -fsanitize=function checks that).
#pragma once

#include <cstddef>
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

// The bus and file names are PATH_MAX + 1 characters on Linux.
inline constexpr std::size_t kUsb01PathSize = 4097;

struct usb_bus;
// Not read by this stack.
struct usb_config_descriptor;

// Natural alignment, as the library lays it out (not packed).
struct usb_device {
  usb_device* next;
  usb_device* prev;
  char filename[kUsb01PathSize];
  usb_bus* bus;
  usb_device_descriptor descriptor;
  usb_config_descriptor* config;
  void* dev;
  std::uint8_t devnum;
  std::uint8_t num_children;
  usb_device** children;
};

struct usb_bus {
  usb_bus* next;
  usb_bus* prev;
  char dirname[kUsb01PathSize];
  usb_device* devices;
  std::uint32_t location;
  usb_device* root_dev;
};

// An open device: the library's own, never looked into.
struct usb_dev_handle;

using usb_init_fn = void();
using usb_set_debug_fn = void(int level);
using usb_device_fn = struct usb_device*(usb_dev_handle* handle);
using usb_find_busses_fn = int();
using usb_find_devices_fn = int();
using usb_get_busses_fn = usb_bus*();
using usb_open_fn = usb_dev_handle*(struct usb_device* device);
using usb_close_fn = int(usb_dev_handle* handle);
using usb_get_string_fn = int(usb_dev_handle* handle, int index, int language, char* buffer,
                              std::size_t length);
using usb_get_string_simple_fn = int(usb_dev_handle* handle, int index, char* buffer, std::size_t length);
using usb_get_descriptor_by_endpoint_fn = int(usb_dev_handle* handle, int endpoint, unsigned char type,
                                              unsigned char index, void* buffer, int size);
using usb_get_descriptor_fn = int(usb_dev_handle* handle, unsigned char type, unsigned char index,
                                  void* buffer, int size);
using usb_control_msg_fn = int(usb_dev_handle* handle, int request_type, int request, int value, int index,
                               char* bytes, int size, int timeout);
// The transfers take a non-const buffer for writes too; they only read it.
using usb_transfer_fn = int(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeout);
using usb_handle_int_fn = int(usb_dev_handle* handle, int value);
using usb_handle_endpoint_fn = int(usb_dev_handle* handle, unsigned int endpoint);
using usb_reset_fn = int(usb_dev_handle* handle);
}

static_assert(sizeof(usb_device_descriptor) == 18);
static_assert(offsetof(usb_device_descriptor, idVendor) == 8 &&
              offsetof(usb_device_descriptor, idProduct) == 10 &&
              offsetof(usb_device_descriptor, bcdDevice) == 12);
static_assert(sizeof(void*) != 8 ||
                  (offsetof(usb_device, bus) == 4120 && offsetof(usb_device, descriptor) == 4128 &&
                   offsetof(usb_device, config) == 4152 && offsetof(usb_device, devnum) == 4168 &&
                   offsetof(usb_device, children) == 4176 && sizeof(usb_device) == 4184),
              "usb_device must match the 64-bit layout of the 0.1 API");
static_assert(sizeof(void*) != 8 ||
                  (offsetof(usb_bus, devices) == 4120 && offsetof(usb_bus, location) == 4128 &&
                   offsetof(usb_bus, root_dev) == 4136 && sizeof(usb_bus) == 4144),
              "usb_bus must match the 64-bit layout of the 0.1 API");
