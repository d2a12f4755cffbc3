// The extension entry: the support folder and the hardware list. Neither
// hardware-list code enumerates ports: the host makes the list current first.
#include <cstdint>

#include "kv/host_settings.h"
#include "kv/unitwin/export_guards.h"
#include "kv/unitwin/hardware_list.h"
#include "probeport.h"

using namespace kv::unitwin::export_detail;

namespace {

constexpr std::size_t kMaxFolderLength = 255;

uint8_t build_hardware_list(void* data) {
  if (data == nullptr) return 0;
  *static_cast<int32_t*>(data) = kv::unitwin::rebuild_hardware_list();
  return 1;
}

uint8_t fetch_hardware_line(uint32_t index, void* data) {
  if (data == nullptr) return 0;
  auto* out = static_cast<const char**>(data);
  const std::optional<std::string> line = kv::unitwin::hardware_line(index);
  *out = line ? put_text(text_buffers().hardware_line, *line) : nullptr;
  return line ? 1 : 0;
}

// Shared libraries and probe images are loaded from this folder: only one
// that belongs to root or this user and is closed to others is taken, and a
// text too long to keep is refused rather than cut into another path.
uint8_t set_support_folder(const void* data) {
  if (data == nullptr) return kv::set_support_folder_override("") ? 1 : 0;
  const std::optional<std::string_view> folder = host_text(static_cast<const char*>(data), kMaxFolderLength);
  if (!folder) {
    kv::debug_log("SUPPORT FOLDER REFUSED : longer than 255 characters");
    return 0;
  }
  return kv::set_support_folder_override(*folder) ? 1 : 0;
}

}  // namespace

extern "C" uint8_t kv_special_features(uint32_t code, uint8_t, uint32_t index, uint32_t, uint32_t,
                                       void* data) {
  try {
    switch (code) {
      case PROBEPORT_BUILD_HARDWARE_LIST:
        return build_hardware_list(data);
      case PROBEPORT_GET_HARDWARE_LINE:
        return fetch_hardware_line(index, data);
      case PROBEPORT_SET_SUPPORT_FOLDER:
        return set_support_folder(data);
      default:
        return 0;
    }
  } catch (...) {
    if (kv::debug_log_active()) kv::debug_log("EXCEPTION OCCURED!!!!!");
    return 0;
  }
}
