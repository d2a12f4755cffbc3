// What a system without the loader calls answers, and the installed calls.
#include "kv/winapi/module_api.h"

namespace kv::winapi {
namespace {

// A local static is set up on first use, so this works even during another file's static
// initialization. The returned reference lets set_module_api assign through it.
ModuleApi*& installed() {
  static ModuleApi* api = nullptr;
  return api;
}

}  // namespace

Module ModuleApi::load_library(const std::string&) { return kNoModule; }
void* ModuleApi::resolve(Module, const char*) { return nullptr; }
void ModuleApi::release(Module) {}
std::uint32_t ModuleApi::current_thread_id() { return 0; }
std::optional<std::int64_t> ModuleApi::performance_frequency() { return std::nullopt; }
std::int64_t ModuleApi::performance_counter() { return 0; }

ModuleApi& module_api() { return installed() != nullptr ? *installed() : platform_module_api(); }

ModuleApi* set_module_api(ModuleApi* api) {
  ModuleApi* previous = installed();
  // Only the pointer is kept: the caller's object must outlive its installation.
  installed() = api;
  return previous;
}

}  // namespace kv::winapi
