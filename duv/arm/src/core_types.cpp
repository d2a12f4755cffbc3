/*
 * Turns a core's textual name into its type and the type into an architecture. The architecture is
 * not stored: arm_get_arch derives it at each call from the current core's settings, so it follows
 * a change of core or of core_type.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "core_state.h"
#include "kv/current_core.h"
#include "kv/host_services.h"

namespace kv::arm {
namespace {

struct CoreTypeName {
  const char* name;
  arm_core_type type;
};

constexpr CoreTypeName kCoreTypeNames[] = {
    {"cortex_m0plus", cortex_M0plus}, {"cortex_m0", cortex_M0},   {"cortex_m3", cortex_M3},
    {"cortex_m4", cortex_M4},         {"cortex_m7", cortex_M7},   {"cortex_a", cortex_A},
    {"cortex_a57", cortex_A57},       {"cortex_a53", cortex_A53}, {"corvu2", corvu2},
};

}  // namespace

arm_core_type arm_core_type_from_name(std::string_view text) {
  std::string lower(text);
  // Case is ignored but nothing else is: "Cortex_M4" matches, "cortex-m4" does not. The unsigned
  // char parameter matters, since std::tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const CoreTypeName& entry : kCoreTypeNames)
    if (lower == entry.name) return entry.type;
  // A misspelt name must not drive another family's core as a Cortex-M.
  write_status_line("Error - unknown core type: " + std::string(text));
  return core_unknown;
}

arm_arch_type arch_of_core_type(arm_core_type type) {
  switch (type) {
    case cortex_M0plus:
    case cortex_M0:
      return ARMv6;
    case cortex_A57:
    case cortex_A53:
      return ARMv8;
    case corvu2:
      return CORVUv2;
    // Takes in cortex_M3, cortex_M4, cortex_M7 and cortex_A, but core_unknown as well, so an ARMv7
    // answer does not prove that the type was recognised.
    default:
      return ARMv7;
  }
}

arm_arch_type arm_get_arch() { return arch_of_core_type(current_core_settings().core_type); }

bool is_cortex_m_type(arm_core_type type) {
  return type == cortex_M0plus || type == cortex_M3 || type == cortex_M4 || type == cortex_M7 ||
         type == cortex_M0;
}

}  // namespace kv::arm
