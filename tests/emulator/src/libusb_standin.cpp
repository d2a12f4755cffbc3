#include "kvemu/libusb_standin.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace kvemu {

std::string LibusbStandin::built_file(LibusbStandinKind kind) {
  return kind == LibusbStandinKind::complete ? KVEMU_LIBUSB_STANDIN : KVEMU_LIBUSB_STANDIN_WITHOUT_RESET;
}

std::string LibusbStandin::place(const std::string& folder, LibusbStandinKind kind) {
  const std::filesystem::path target = std::filesystem::path(folder) / "libusb-0.1.so.4";
  std::filesystem::copy_file(built_file(kind), target, std::filesystem::copy_options::overwrite_existing);
  return target.string();
}

LibusbStandin::LibusbStandin(const std::string& folder, LibusbStandinKind kind) : path_(place(folder, kind)) {
  handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr)
    throw std::runtime_error("cannot load the stand-in libusb: " + std::string(::dlerror()));
  auto hook = reinterpret_cast<UsbBusRegistry* (*)()>(::dlsym(handle_, "kvemu_usb_registry"));
  registry_ = hook != nullptr ? hook() : nullptr;
  if (registry_ == nullptr) {
    ::dlclose(handle_);
    throw std::runtime_error("the stand-in libusb has no device registry");
  }
}

LibusbStandin::~LibusbStandin() {
  // The registry was obtained from the library, so it is emptied while the library is still
  // loaded.
  registry_->unplug_all();
  ::dlclose(handle_);
}

}  // namespace kvemu
