/*
 * Tells which kind of core is current, from its configured type or else from an Armv8 flag, which
 * stays cached until the next refresh asks the session library.
 */
#include "kv/gdbserver/core_kind.h"

#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kIsArmv8Feature = 0x59000004;
constexpr std::string_view kVectorCoreType = "corvu2";

struct CoreKindState {
  bool armv8 = false;
};

bool& armv8_flag() {
  static UnitState<CoreKindState> s;
  return s->armv8;
}

}  // namespace

CoreKind current_core_kind() {
  const std::int32_t core = current_core();
  // Cores count from 1 and the settings from 0; a core below 1 skips the type check.
  if (core >= 1 && target_settings().core_types[static_cast<std::size_t>(core - 1)] == kVectorCoreType)
    return CoreKind::vector;
  return armv8_flag() ? CoreKind::armv8 : CoreKind::arm32;
}

bool core_is_armv8() { return armv8_flag(); }

void refresh_core_is_armv8() {
  u8 answer = 0;
  session_api().special_features(kIsArmv8Feature, 0, &answer);
  armv8_flag() = answer == 1;
}

}  // namespace kv::gdbserver
