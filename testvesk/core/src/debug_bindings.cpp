/*
 * Decides which entries of the debug library may be missing without a warning, by looking the
 * entry's name up in a fixed list.
 */
#include "kv/session/debug_bindings.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kv::session {

bool debug_entry_is_optional(const char* name) {
  // Names must match exactly, case included, and the array size has to grow with each added name.
  static constexpr std::array<std::string_view, 17> kOptional = {
      "HTITSE_Close",     "HTITSE_Update",    "HTITSE_Initialize", "put_block",         "get_block",
      "read_32bit_value", "read_16bit_value", "read_8bit_value",   "write_32bit_value", "write_16bit_value",
      "write_8bit_value", "read_64bit_value", "write_64bit_value", "get_mcu_register",  "set_mcu_register",
      "control_cache",    "special_features"};
  return std::find(kOptional.begin(), kOptional.end(), std::string_view(name)) != kOptional.end();
}

}  // namespace kv::session
