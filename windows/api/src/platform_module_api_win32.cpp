// The Windows builds: kernel32's loader, thread id and performance counter.
#include "kernel32_bindings.h"

namespace kv::winapi {

ModuleApi& platform_module_api() {
  static Win32ModuleApi api;
  return api;
}

}  // namespace kv::winapi
