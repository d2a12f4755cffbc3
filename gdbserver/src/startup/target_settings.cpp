/*
 * Holds the one TargetSettings object that the startup code shares.
 */
#include "kv/gdbserver/target_settings.h"

#include "kv/unit_state.h"

namespace kv::gdbserver {

TargetSettings& target_settings() {
  static UnitState<TargetSettings> s;
  return *s;
}

}  // namespace kv::gdbserver
