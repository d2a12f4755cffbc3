// Plug-ins loaded with the project's library binder.
#include <stdexcept>

#include "kv/dyn_lib.h"
#include "plugin_library.h"

namespace sfhost {

// Loads a plug-in through kv::DynLib and looks up its mexFunction, keeping the library object in a
// Handle that lives as long as its PluginLibrary.
struct PluginLibrary::Handle {
  kv::DynLib library;
};

PluginLibrary::PluginLibrary(const std::string& path)
    : handle_(std::make_unique<Handle>()), base_name_(plugin_base_name(path)) {
  if (!handle_->library.open(path)) throw std::runtime_error(handle_->library.last_error());
  entry_ = reinterpret_cast<MexEntry>(handle_->library.symbol("mexFunction"));
  if (entry_ == nullptr) throw std::runtime_error(path + " has no mexFunction");
}

// Defined here because unique_ptr can only delete Handle where its type is complete.
PluginLibrary::~PluginLibrary() = default;

}  // namespace sfhost
