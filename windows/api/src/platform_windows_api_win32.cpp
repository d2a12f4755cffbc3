// The Windows builds: kernel32, advapi32 and the port I/O kit.
#include "kernel32_bindings.h"

namespace kv::winapi {

WindowsApi& platform_windows_api() {
  static Win32WindowsApi api;
  return api;
}

}  // namespace kv::winapi
