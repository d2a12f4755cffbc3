// usb_reset on its own, so that a build without it lacks one of the 24 entries.
#include <cerrno>
#include <type_traits>

#include "standin_bus.h"

extern "C" __attribute__((visibility("default"))) int usb_reset(usb_dev_handle* handle) {
  try {
    bool known = false;
    kvemu::UsbDeviceModel* model = kvemu::standin::standin_bus().model_of(handle, known);
    if (!known) return -EBADF;
    if (model == nullptr) return -ENODEV;
    return model->reset();
  } catch (...) {
    return -EIO;
  }
}

static_assert(std::is_same_v<decltype(usb_reset), usb_reset_fn>, "usb_reset does not match the binding");
