// The hardware list: one text line per name of every present USB and
// network port of the maker's debug hardware, as the GDB server lists it.
// Built from the port table as it stands; building enumerates nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::unitwin {

// Replaces the list as a whole; the number of lines.
std::int32_t rebuild_hardware_list();
// Line `index` (from 0); nothing beyond the list.
std::optional<std::string> hardware_line(std::uint32_t index);

}  // namespace kv::unitwin
