// The Linux build has no Windows calls: every open fails and every query
// finds nothing (the base class's answers).
#include "kv/winapi/windows_api.h"

namespace kv::winapi {

WindowsApi& platform_windows_api() {
  static WindowsApi none;
  return none;
}

}  // namespace kv::winapi
