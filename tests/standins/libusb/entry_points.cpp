// The C entry points of the libusb 0.1 API, answered from the emulator's
// device models, and the hook through which tests reach the device registry.
// Nothing may leave an entry point as an exception.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "standin_bus.h"

namespace {

using kvemu::UsbDeviceModel;
using kvemu::standin::standin_bus;

// Runs `call` on the handle's model: -EBADF for a handle that is not open,
// -ENODEV once the device is pulled out, -EIO when the model throws.
template <typename Call>
int with_model(usb_dev_handle* handle, Call call) {
  // The try block also covers standin_bus() itself, so a failure to get at the bus becomes -EIO as
  // well.
  try {
    // A null model alone is ambiguous; model_of reports through this flag whether the handle is
    // open, which separates a bad handle from a device that is gone.
    bool known = false;
    UsbDeviceModel* model = standin_bus().model_of(handle, known);
    if (!known) return -EBADF;
    if (model == nullptr) return -ENODEV;
    return call(*model);
  } catch (...) {
    return -EIO;
  }
}

// Copies at most 18 bytes, the length of a USB device descriptor, and returns the number copied:
// size 8 gets the first 8, and size 64 gets 18.
int copy_descriptor(const usb_device_descriptor& descriptor, void* buffer, int size) {
  if (buffer == nullptr || size < 0) return -EINVAL;
  int n = size < 18 ? size : 18;
  std::memcpy(buffer, &descriptor, static_cast<std::size_t>(n));
  return n;
}

// Descriptor type numbers from the USB standard.
constexpr unsigned char kDeviceDescriptorType = 1;
constexpr unsigned char kStringDescriptorType = 3;

}  // namespace

extern "C" {

// The registry belongs to the bus, so the caller must not delete it. Null means the bus could not
// be reached.
__attribute__((visibility("default"))) kvemu::UsbBusRegistry* kvemu_usb_registry() {
  try {
    return &standin_bus().registry();
  } catch (...) {
    return nullptr;
  }
}

// The call has no result, so a failure while loading the scripted devices ends here and the caller
// is not told.
__attribute__((visibility("default"))) void usb_init() {
  try {
    standin_bus().load_scripted_devices();
  } catch (...) {
  }
}

// The stand-in writes no diagnostics of its own.
__attribute__((visibility("default"))) void usb_set_debug(int) {}

__attribute__((visibility("default"))) int usb_find_busses() {
  try {
    return standin_bus().find_busses();
  } catch (...) {
    return -EIO;
  }
}

__attribute__((visibility("default"))) int usb_find_devices() {
  try {
    return standin_bus().find_devices();
  } catch (...) {
    return -EIO;
  }
}

// A caller walking the list takes the null of a failure for a system without busses.
__attribute__((visibility("default"))) usb_bus* usb_get_busses() {
  try {
    return standin_bus().busses();
  } catch (...) {
    return nullptr;
  }
}

// Goes by the known flag and ignores the model, so a handle still open on a device that was pulled
// out keeps answering with its device. The handle is dereferenced only once it is known to be
// open.
__attribute__((visibility("default"))) usb_device* usb_device(usb_dev_handle* handle) {
  try {
    bool known = false;
    standin_bus().model_of(handle, known);
    return known ? handle->device : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// The struct keyword is needed here because the function usb_device above hides the type of the
// same name.
__attribute__((visibility("default"))) usb_dev_handle* usb_open(struct usb_device* device) {
  try {
    return standin_bus().open(device);
  } catch (...) {
    return nullptr;
  }
}

__attribute__((visibility("default"))) int usb_close(usb_dev_handle* handle) {
  try {
    // A handle the bus does not accept, such as one already closed, gives -EBADF.
    return standin_bus().close(handle) ? 0 : -EBADF;
  } catch (...) {
    return -EIO;
  }
}

// Builds the raw string descriptor: a length byte, a type byte, then UTF-16LE text. The language
// argument is ignored.
__attribute__((visibility("default"))) int usb_get_string(usb_dev_handle* handle, int index, int,
                                                          char* buffer, std::size_t length) {
  return with_model(handle, [&](UsbDeviceModel& model) {
    // Two bytes are the least that hold the length and type.
    if (buffer == nullptr || length < 2) return -EINVAL;
    std::string bytes;
    // Index 0 is the table of languages, not a text: total length 4, the string type, and the
    // language 0x0409 with its low byte first.
    if (index == 0) {
      bytes = {4, kStringDescriptorType, 0x09, 0x04};  // US English only
    } else {
      const std::string text = model.string_descriptor(static_cast<std::uint8_t>(index));
      // An empty text stands for a string the device does not have; -EPIPE is how a stalled
      // request is reported.
      if (text.empty()) return -EPIPE;
      // The total must fit in the one length byte: 126 characters give 254, while 127 would give
      // 256. "AB" gives 6.
      const std::size_t size = 2 + 2 * (text.size() > 126 ? 126 : text.size());
      bytes.push_back(static_cast<char>(size));
      bytes.push_back(static_cast<char>(kStringDescriptorType));
      // Each char becomes a 16-bit unit with a zero high byte, so "AB" ends up as 06 03 41 00 42
      // 00. The loop stops at size, which also cuts off text past 126 characters.
      for (std::size_t i = 0; bytes.size() < size; ++i) {
        bytes.push_back(text[i]);
        bytes.push_back('\0');
      }
    }
    // A short buffer gets the beginning, whose first byte still gives the full length; a caller
    // can read 2 bytes to learn how much to ask for.
    const std::size_t n = bytes.size() < length ? bytes.size() : length;
    std::memcpy(buffer, bytes.data(), n);
    return static_cast<int>(n);
  });
}

// Returns the text as plain chars with a terminator. Unlike in usb_get_string, index 0 has no
// special meaning and goes to the model like any other.
__attribute__((visibility("default"))) int usb_get_string_simple(usb_dev_handle* handle, int index,
                                                                 char* buffer, std::size_t length) {
  return with_model(handle, [&](UsbDeviceModel& model) {
    if (buffer == nullptr || length == 0) return -EINVAL;
    const std::string text = model.string_descriptor(static_cast<std::uint8_t>(index));
    if (text.empty()) return -EPIPE;
    // Leaves room for the terminator, which the result does not count: "ABCDE" into 4 bytes stores
    // "ABC" and returns 3.
    const std::size_t n = text.size() < length - 1 ? text.size() : length - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  });
}

// Only the device descriptor is served, whatever the index; any other type is answered like a
// stalled request.
__attribute__((visibility("default"))) int usb_get_descriptor(usb_dev_handle* handle, unsigned char type,
                                                              unsigned char, void* buffer, int size) {
  return with_model(handle, [&](UsbDeviceModel&) {
    if (type != kDeviceDescriptorType) return -EPIPE;
    // The handle can be dereferenced here because with_model runs this only after finding it open.
    return copy_descriptor(handle->device->descriptor, buffer, size);
  });
}

// The endpoint is ignored, so this gives the same answer as usb_get_descriptor.
__attribute__((visibility("default"))) int usb_get_descriptor_by_endpoint(usb_dev_handle* handle, int,
                                                                          unsigned char type,
                                                                          unsigned char index, void* buffer,
                                                                          int size) {
  return usb_get_descriptor(handle, type, index, buffer, size);
}

__attribute__((visibility("default"))) int usb_control_msg(usb_dev_handle* handle, int request_type,
                                                           int request, int value, int index, char* bytes,
                                                           int size, int timeout) {
  // The model's return value goes back unchanged, so errors chosen by the model and those of
  // with_model reach the caller the same way.
  return with_model(handle, [&](UsbDeviceModel& model) {
    return model.control_transfer(request_type, request, value, index, reinterpret_cast<std::uint8_t*>(bytes),
                                  size, timeout);
  });
}

__attribute__((visibility("default"))) int usb_bulk_write(usb_dev_handle* handle, int endpoint, char* bytes,
                                                          int size, int timeout) {
  return with_model(handle, [&](UsbDeviceModel& model) {
    // A null buffer is accepted for size 0, so a zero-length transfer still reaches the model.
    if (bytes == nullptr && size != 0) return -EINVAL;
    return model.bulk_write(static_cast<std::uint8_t>(endpoint), reinterpret_cast<const std::uint8_t*>(bytes),
                            size, timeout);
  });
}

__attribute__((visibility("default"))) int usb_bulk_read(usb_dev_handle* handle, int endpoint, char* bytes,
                                                         int size, int timeout) {
  return with_model(handle, [&](UsbDeviceModel& model) {
    if (bytes == nullptr && size != 0) return -EINVAL;
    // The endpoint is narrowed to the 8 bits of a USB endpoint address, which keeps the direction
    // bit: 0x81 stays 0x81.
    return model.bulk_read(static_cast<std::uint8_t>(endpoint), reinterpret_cast<std::uint8_t*>(bytes), size,
                           timeout);
  });
}

__attribute__((visibility("default"))) int usb_interrupt_write(usb_dev_handle* handle, int endpoint,
                                                               char* bytes, int size, int timeout) {
  // The buffer goes to the model as it is, without the null check of the bulk transfers.
  return with_model(handle, [&](UsbDeviceModel& model) {
    return model.interrupt_write(static_cast<std::uint8_t>(endpoint),
                                 reinterpret_cast<const std::uint8_t*>(bytes), size, timeout);
  });
}

__attribute__((visibility("default"))) int usb_interrupt_read(usb_dev_handle* handle, int endpoint,
                                                              char* bytes, int size, int timeout) {
  return with_model(handle, [&](UsbDeviceModel& model) {
    return model.interrupt_read(static_cast<std::uint8_t>(endpoint), reinterpret_cast<std::uint8_t*>(bytes),
                                size, timeout);
  });
}

// This and the calls below hold no state here: configuration, claims and halts are up to the
// model, while closed handles and removed devices are turned away before it is asked.
__attribute__((visibility("default"))) int usb_set_configuration(usb_dev_handle* handle, int configuration) {
  return with_model(handle, [&](UsbDeviceModel& model) { return model.set_configuration(configuration); });
}

__attribute__((visibility("default"))) int usb_claim_interface(usb_dev_handle* handle, int interface_number) {
  return with_model(handle, [&](UsbDeviceModel& model) { return model.claim_interface(interface_number); });
}

__attribute__((visibility("default"))) int usb_release_interface(usb_dev_handle* handle,
                                                                 int interface_number) {
  return with_model(handle, [&](UsbDeviceModel& model) { return model.release_interface(interface_number); });
}

__attribute__((visibility("default"))) int usb_set_altinterface(usb_dev_handle* handle, int alternate) {
  return with_model(handle, [&](UsbDeviceModel& model) { return model.set_alternate_interface(alternate); });
}

__attribute__((visibility("default"))) int usb_resetep(usb_dev_handle* handle, unsigned int endpoint) {
  // The endpoint is passed on at its full width here, not narrowed as in the transfers.
  return with_model(handle, [&](UsbDeviceModel& model) { return model.reset_endpoint(endpoint); });
}

__attribute__((visibility("default"))) int usb_clear_halt(usb_dev_handle* handle, unsigned int endpoint) {
  return with_model(handle, [&](UsbDeviceModel& model) { return model.clear_halt(endpoint); });
}

}  // extern "C"

// Each entry has exactly the type the product calls it through.
#define CHECK_ABI(name, type) \
  static_assert(std::is_same_v<decltype(name), type>, #name " does not match the binding")
// With both a struct and a function named usb_device, the plain name in decltype means the
// function, so the check below tests the right one.
CHECK_ABI(usb_init, usb_init_fn);
CHECK_ABI(usb_set_debug, usb_set_debug_fn);
CHECK_ABI(usb_device, usb_device_fn);
CHECK_ABI(usb_find_busses, usb_find_busses_fn);
CHECK_ABI(usb_find_devices, usb_find_devices_fn);
CHECK_ABI(usb_get_busses, usb_get_busses_fn);
CHECK_ABI(usb_open, usb_open_fn);
CHECK_ABI(usb_close, usb_close_fn);
CHECK_ABI(usb_get_string, usb_get_string_fn);
CHECK_ABI(usb_get_string_simple, usb_get_string_simple_fn);
CHECK_ABI(usb_get_descriptor_by_endpoint, usb_get_descriptor_by_endpoint_fn);
CHECK_ABI(usb_get_descriptor, usb_get_descriptor_fn);
CHECK_ABI(usb_control_msg, usb_control_msg_fn);
// The bulk and interrupt transfers share one type, so a change to one signature must be made to
// all four.
CHECK_ABI(usb_bulk_write, usb_transfer_fn);
CHECK_ABI(usb_bulk_read, usb_transfer_fn);
CHECK_ABI(usb_interrupt_write, usb_transfer_fn);
CHECK_ABI(usb_interrupt_read, usb_transfer_fn);
CHECK_ABI(usb_set_configuration, usb_handle_int_fn);
CHECK_ABI(usb_claim_interface, usb_handle_int_fn);
CHECK_ABI(usb_release_interface, usb_handle_int_fn);
CHECK_ABI(usb_set_altinterface, usb_handle_int_fn);
CHECK_ABI(usb_resetep, usb_handle_endpoint_fn);
CHECK_ABI(usb_clear_halt, usb_handle_endpoint_fn);
