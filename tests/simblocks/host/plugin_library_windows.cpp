// Plug-ins loaded with the Windows loader.
#include <windows.h>

#include <stdexcept>

#include "plugin_library.h"

namespace sfhost {

// Loads a plug-in with LoadLibraryA and finds its mexFunction. Handle frees the module when
// destroyed, so the entry pointer must not be called after its PluginLibrary is gone.
struct PluginLibrary::Handle {
  HMODULE module = nullptr;
  ~Handle() {
    if (module != nullptr) FreeLibrary(module);
  }
};

PluginLibrary::PluginLibrary(const std::string& path)
    : handle_(std::make_unique<Handle>()), base_name_(plugin_base_name(path)) {
  handle_->module = LoadLibraryA(path.c_str());
  if (handle_->module == nullptr)
    throw std::runtime_error("cannot load " + path + " (error " + std::to_string(GetLastError()) + ")");
  entry_ =
      reinterpret_cast<MexEntry>(reinterpret_cast<void*>(GetProcAddress(handle_->module, "mexFunction")));
  // handle_ is already constructed, so this throw still frees the module.
  if (entry_ == nullptr) throw std::runtime_error(path + " has no mexFunction");
}

PluginLibrary::~PluginLibrary() = default;

}  // namespace sfhost
