// Menu choices the host reports: through the menu_selected export and the
// host link's queued events.
#pragma once

#include <cstdint>

namespace kv::sessionlib {

// Always true. The session registers no menu handlers yet, so no handle has one.
bool menu_selected(std::uint32_t handle);
// Refused (false) while another export of the library runs; guarded.
bool external_menu_selected(std::uint32_t handle);

}  // namespace kv::sessionlib
