// The device a session starts with: the stored device name as the host's
// core mode takes it, and the debug mode the core mode starts in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/session/session_core.h"

namespace kv::sessionlib {

struct DeviceSelection {
  std::string name;
  session::current_debug_mode_type mode;
};

// `stored` is the host setting CURRENTDEVICE; `stored_present` tells an
// absent setting from an empty one (the fallback core modes name a default part).
DeviceSelection select_device(std::uint32_t core_mode, std::string_view stored, bool stored_present);

// Every "Sovrek", in any case, becomes "Brovik".
std::string renamed_vendor(std::string_view name);

}  // namespace kv::sessionlib
