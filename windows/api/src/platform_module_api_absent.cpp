// The Linux build has no Windows loader: nothing loads, no high-resolution
// counter (the base class's answers).
#include "kv/winapi/module_api.h"

namespace kv::winapi {

ModuleApi& platform_module_api() {
  static ModuleApi none;
  return none;
}

}  // namespace kv::winapi
